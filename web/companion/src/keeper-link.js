// The page's line to the document's keeper (keeper.js). Where the browser has workers the
// keeper runs in one, made from the page's own script; otherwise (and in the tests) it runs in
// the page, behind the same messages. Large patches come in parts, each its own message, so
// that taking in a whole document never holds the page for long.
import { STATE_PATH, createKeeper } from "./keeper.js";
/** @import { DocumentPatch, KeeperReply, KeeperRequest } from "./types" */

// Records per message: a few hundred invoices take the page a few milliseconds to receive.
const RECORDS_PER_PART = 300;

/**
 * @typedef {{ kind: "ready" }
 *   | { kind: "part", list: "clients" | "services" | "invoices", records: unknown[] }
 *   | { kind: "patch", patch: DocumentPatch }
 *   | { kind: "reply", id: number, reply: KeeperReply }} KeeperMessage
 */

/** @typedef {(message: KeeperMessage) => void} Send */

/** @param {DocumentPatch} patch */
function listNames(patch) {
  return /** @type {const} */ (["clients", "services", "invoices"]).filter((name) => patch[name]);
}

// The keeper's side: its patches split into parts, its replies in order after them.
/**
 * @param {Send} send
 * @param {string} [stateUrl]
 */
function keeperEnd(send, stateUrl) {
  const keeper = createKeeper((patch) => {
    for (const list of listNames(patch)) {
      const records = /** @type {{ records: unknown[] }} */ (patch[list]).records;
      while (records.length > RECORDS_PER_PART)
        send({ kind: "part", list, records: records.splice(0, RECORDS_PER_PART) });
    }
    send({ kind: "patch", patch });
  }, stateUrl);
  return {
    /** @param {{ id: number, request: KeeperRequest }} message */
    async receive({ id, request }) {
      send({ kind: "reply", id, reply: await keeper.handle(request) });
    },
  };
}

/**
 * @typedef {object} WorkerScope
 * @property {(message: unknown) => void} postMessage
 * @property {(type: "message", listener: (event: MessageEvent) => void) => void} addEventListener
 */

// Run in the worker: the keeper answers the page. A worker made from a blob resolves no path
// of its own: the document's address is written whole, on the page's origin.
/** @param {WorkerScope & { location: { origin: string } }} scope */
export function serveKeeper(scope) {
  const stateUrl = new URL(STATE_PATH, scope.location.origin).href;
  const end = keeperEnd((message) => scope.postMessage(message), stateUrl);
  scope.addEventListener("message", (event) => end.receive(event.data));
  scope.postMessage({ kind: "ready" });
}

/** @type {(patch: DocumentPatch) => void} */
let patchHandler = () => {};
/** @type {Map<number, (reply: KeeperReply) => void>} */
let waiting = new Map();
/** @type {Partial<Record<string, unknown[]>>} */
let parts = {};
let lastId = 0;
/** @type {"none" | "starting" | "running"} */
let keeperState = "none";
/** @type {(message: { id: number, request: KeeperRequest }) => void} */
let post = () => {};
/** @type {{ id: number, request: KeeperRequest }[]} */
let unsent = [];

// Who takes the keeper's patches (the page's copy of the document).
/** @param {(patch: DocumentPatch) => void} handler */
export function setPatchHandler(handler) {
  patchHandler = handler;
}

/** @param {KeeperMessage} message */
function receive(message) {
  if (message.kind === "part") {
    (parts[message.list] ||= []).push(...message.records);
  } else if (message.kind === "patch") {
    const { patch } = message;
    for (const name of listNames(patch)) {
      const list = /** @type {{ records: unknown[] }} */ (patch[name]);
      list.records = [...(parts[name] || []), ...list.records];
    }
    parts = {};
    patchHandler(patch);
  } else if (message.kind === "reply") {
    const resolve = waiting.get(message.id);
    waiting.delete(message.id);
    if (resolve) resolve(message.reply);
  }
}

/** @param {(message: { id: number, request: KeeperRequest }) => void} sender */
function running(sender) {
  keeperState = "running";
  post = sender;
  for (const message of unsent) post(message);
  unsent = [];
}

// The keeper in the page itself: messages still go through a copy, and in order.
function keeperInPage() {
  const end = keeperEnd((message) => queueMicrotask(() => receive(structuredClone(message))));
  running((message) => queueMicrotask(() => end.receive(structuredClone(message))));
}

// Starts the keeper: in a worker made from `scriptText` (the page's own script) when the
// browser can, else in the page. A worker that fails to start gives way to the page.
/** @param {string} [scriptText] */
export function startKeeper(scriptText) {
  if (keeperState !== "none") return;
  if (!scriptText || typeof Worker !== "function" || typeof Blob !== "function") {
    keeperInPage();
    return;
  }
  keeperState = "starting";
  try {
    const worker = new Worker(URL.createObjectURL(new Blob([scriptText], { type: "text/javascript" })));
    worker.addEventListener("message", (event) => {
      const message = /** @type {KeeperMessage} */ (event.data);
      if (message.kind !== "ready") receive(message);
      else if (keeperState === "starting") running((request) => worker.postMessage(request));
    });
    worker.addEventListener("error", () => {
      if (keeperState !== "starting") return;
      worker.terminate();
      keeperInPage();
    });
  } catch {
    keeperInPage();
  }
}

/**
 * @param {KeeperRequest} request
 * @returns {Promise<KeeperReply>}
 */
export function askKeeper(request) {
  if (keeperState === "none") keeperInPage();
  lastId += 1;
  const message = { id: lastId, request };
  /** @type {Promise<KeeperReply>} */
  const reply = new Promise((resolve) => waiting.set(message.id, resolve));
  if (keeperState === "running") post(message);
  else unsent.push(message);
  return reply;
}

// Back to no keeper at all: the next request starts one that holds nothing (tests).
export function resetKeeper() {
  waiting = new Map();
  parts = {};
  unsent = [];
  keeperState = "none";
  post = () => {};
}
