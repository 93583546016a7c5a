// The document's keeper: holds the working copy and the stored revision it grew from, reads
// and writes "/api/lan/state", and makes the phone's changes. It runs beside the page, in a
// worker, so that reading, checking and writing a document of thousands of invoices never
// holds the page's thread; the page receives only what changed (patch.js).
//
// Revisions: a read names the revision the copy holds (If-None-Match) and a 304 costs nothing;
// a write names it too (If-Match). When the desktop wrote in between, the write is refused
// (409): the keeper reads the document again, makes the phone's pending changes again on it
// (actions.js) and writes once more; a change that can no longer be made is dropped with its
// French reason. A failed write takes its changes out of the copy again.
//
// What goes out is not the copy itself: the records the phone did not change go back as they
// were read, the others in the desktop's form (written.js), so that the desktop finds nothing
// to write back.
import { applyAction } from "./actions.js";
import { normalizeState } from "./document.js";
import { diffDocuments } from "./patch.js";
import { sortedJson } from "./sorted-json.js";
import { normalizeLookupValue } from "./values.js";
import { readBack, writtenDocument } from "./written.js";
/** @import { Action, AppState, DocumentPatch, KeeperReply, KeeperRequest } from "./types" */
/** @import { StoredDocument } from "./written.js" */

export const STATE_PATH = "/api/lan/state";
// Writes refused because the desktop wrote meanwhile, before the keeper gives up for now.
export const MAX_WRITE_ATTEMPTS = 5;

/** @typedef {{ id: number, action: Action, invoiceNumber?: string }} PendingChange */

// The normalisation gives each service it makes from an invoice line a new identifier; such a
// service keeps the one it had in the copy, so that a document read again unchanged is unchanged.
/**
 * @param {AppState} next
 * @param {unknown} raw  the document as read
 * @param {AppState | null} previous
 * @returns {AppState}
 */
export function keepServiceIds(next, raw, previous) {
  if (!previous) return next;
  const storedServices = raw && typeof raw === "object" && "services" in raw ? raw.services : [];
  const stored = new Set(
    (Array.isArray(storedServices) ? storedServices : []).map((service) => String(service?.id ?? "")),
  );
  const known = new Map(previous.services.map((service) => [normalizeLookupValue(service.name), service.id]));
  const services = next.services.map((service) => {
    const id = known.get(normalizeLookupValue(service.name));
    return stored.has(service.id) || !id || id === service.id ? service : { ...service, id };
  });
  return { ...next, services };
}

/**
 * @param {(patch: DocumentPatch) => void} sendPatch  told of every change of the copy, in order
 * @param {string} [stateUrl]  where the document is (a worker made from a blob needs it whole)
 */
export function createKeeper(sendPatch, stateUrl = STATE_PATH) {
  /** @type {AppState | null} the document as last read or written */
  let base = null;
  /** @type {AppState | null} base with the pending changes made on it: the page's copy */
  let copy = null;
  /** @type {StoredDocument} what base was made from */
  let stored = { document: {}, origins: new WeakMap() };
  let revision = "";
  /** @type {PendingChange[]} */
  let pending = [];
  // Moves with every change and every write, so that a read that was overtaken is not applied.
  let changeCount = 0;
  let writing = false;

  // Gives whether the page's copy changed.
  /** @param {AppState} next */
  function replaceCopy(next) {
    const patch = diffDocuments(copy, next);
    copy = next;
    if (patch) sendPatch(patch);
    return patch !== null;
  }

  // Makes every change again on the base; those that can no longer be made are dropped.
  /** @returns {{ id: number, message: string }[]} */
  function rebuildCopy() {
    /** @type {{ id: number, message: string }[]} */
    const refused = [];
    let next = /** @type {AppState} */ (base);
    for (const change of pending) {
      const outcome = applyAction(next, change.action, stored.origins);
      if ("refused" in outcome) refused.push({ id: change.id, message: outcome.refused });
      else {
        next = outcome.data;
        change.invoiceNumber = outcome.invoiceNumber;
      }
    }
    pending = pending.filter((change) => !refused.some((entry) => entry.id === change.id));
    replaceCopy(next);
    return refused;
  }

  // A document as read: what unchanged records are written back as; gives the new base, its
  // normalised copy.
  /**
   * @param {string} text
   * @returns {AppState}
   */
  function takeStored(text) {
    const document = JSON.parse(text);
    const isRecord = document !== null && typeof document === "object" && !Array.isArray(document);
    stored = { document: isRecord ? document : {}, origins: new WeakMap() };
    return keepServiceIds(normalizeState(document, stored.origins), document, copy);
  }

  /**
   * @param {string} token
   * @param {Record<string, string>} headers
   */
  async function readState(token, headers = {}) {
    const response = await fetch(stateUrl, { headers: { ...headers, authorization: `Bearer ${token}` } });
    const text = await response.text();
    return { status: response.status, etag: response.headers.get("etag") || "", text };
  }

  /**
   * @param {{ token: string, conditional: boolean }} request
   * @returns {Promise<KeeperReply>}
   */
  async function read({ token, conditional }) {
    const countAtStart = changeCount;
    const writingAtStart = writing;
    const headers = conditional && copy && revision ? { "if-none-match": revision } : undefined;
    const reply = await readState(token, headers);
    if (reply.status === 304) return { outcome: "same" };
    if (reply.status < 200 || reply.status > 299) return { outcome: "failed", status: reply.status };
    if (changeCount !== countAtStart || writingAtStart || writing || pending.length) return { outcome: "stale" };
    base = takeStored(reply.text);
    revision = reply.etag;
    // A server that names no revision sends the whole document every time: alike is unchanged.
    return { outcome: replaceCopy(base) ? "changed" : "same" };
  }

  /**
   * @param {{ id: number, action: Action }} request
   * @returns {KeeperReply}
   */
  function change({ id, action }) {
    if (!copy) return { outcome: "refused", message: "Aucun etat charge." };
    const outcome = applyAction(copy, action, stored.origins);
    if ("refused" in outcome) return { outcome: "refused", message: outcome.refused };
    changeCount += 1;
    pending.push({ id, action, invoiceNumber: outcome.invoiceNumber });
    replaceCopy(outcome.data);
    return { outcome: "applied", invoiceNumber: outcome.invoiceNumber };
  }

  /**
   * @param {string} token
   * @param {unknown} sent
   */
  async function writeState(token, sent) {
    /** @type {Record<string, string>} */
    const headers = { "content-type": "application/json", authorization: `Bearer ${token}` };
    if (revision) headers["if-match"] = revision;
    const response = await fetch(stateUrl, { method: "PUT", headers, body: sortedJson(sent) });
    await response.text();
    return { status: response.status, etag: response.headers.get("etag") || "" };
  }

  /**
   * @param {{ token: string }} request
   * @returns {Promise<KeeperReply>}
   */
  async function save({ token }) {
    if (!pending.length || !copy) return { outcome: "saved", confirmed: [], refused: [] };
    writing = true;
    changeCount += 1;
    /** @type {{ id: number, message: string }[]} */
    const refused = [];
    /** @type {PendingChange[]} */
    let batch = [];
    let status = 0;
    try {
      for (let attempt = 1; attempt <= MAX_WRITE_ATTEMPTS; attempt += 1) {
        batch = [...pending];
        const sent = /** @type {AppState} */ (copy);
        const outgoing = writtenDocument(sent, /** @type {AppState} */ (base), stored);
        const written = await writeState(token, outgoing.document);
        status = written.status;
        if (status >= 200 && status <= 299) {
          base = readBack(sent, outgoing);
          stored = outgoing;
          revision = written.etag;
          pending = pending.filter((change) => !batch.includes(change));
          refused.push(...rebuildCopy());
          /** @type {Record<number, string | undefined>} */
          const numbers = {};
          for (const change of batch) numbers[change.id] = change.invoiceNumber;
          return { outcome: "saved", confirmed: batch.map((change) => change.id), numbers, refused };
        }
        if (status !== 409 || attempt === MAX_WRITE_ATTEMPTS) break;
        // The desktop wrote since the copy was read: the changes go onto its document.
        const fresh = await readState(token);
        if (fresh.status < 200 || fresh.status > 299) {
          status = fresh.status;
          break;
        }
        base = takeStored(fresh.text);
        revision = fresh.etag;
        refused.push(...rebuildCopy());
        if (!pending.length) return { outcome: "saved", confirmed: [], refused };
      }
    } catch {
      status = 0; // no reply, or one that could not be read
    } finally {
      writing = false;
      changeCount += 1;
    }
    // Not written: the batch's changes leave the copy; later ones stay for the next write.
    pending = pending.filter((change) => !batch.includes(change));
    if (base) refused.push(...rebuildCopy());
    return { outcome: "failed", status, failed: batch.map((change) => change.id), refused };
  }

  /**
   * @param {KeeperRequest} request
   * @returns {Promise<KeeperReply>}
   */
  async function handle(request) {
    try {
      if (request.op === "read") return await read(request);
      if (request.op === "change") return change(request);
      return await save(request);
    } catch {
      return { outcome: "failed", status: 0 };
    }
  }

  return { handle };
}
