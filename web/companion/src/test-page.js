// Test support: the page's real markup in jsdom, a scripted fetch and a fake event source.
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { vi } from "vitest";
import { resetKeeper } from "./keeper-link.js";
import { showList } from "./lists.js";
import { resetApp } from "./state.js";
import { synchronizeState } from "./sync.js";
import { activateTab, lookupElements } from "./ui.js";

const markup = readFileSync(join(dirname(fileURLToPath(import.meta.url)), "..", "page.html"), "utf8");
const bodyMarkup = markup.slice(markup.indexOf("<body>") + 6, markup.indexOf("<script>"));

// A fresh page: the markup, the element map and the state record.
export function loadPage() {
  document.body.innerHTML = bodyMarkup;
  localStorage.clear();
  resetApp();
  resetKeeper();
  return lookupElements(document);
}

function reply(status, body, headers = {}) {
  const text = body === undefined ? "" : typeof body === "string" ? body : JSON.stringify(body);
  return { ok: status >= 200 && status < 300, status, headers: new Headers(headers), text: async () => text };
}

// Every request waits until the test answers it, in any order.
export function scriptedFetch() {
  const requests = [];
  const fetchMock = vi.fn((path, init = {}) => {
    let settle;
    const promise = new Promise((resolve, reject) => {
      settle = { resolve, reject };
    });
    requests.push({
      path,
      method: init.method || "GET",
      headers: init.headers || {},
      body: init.body,
      answer: (status, body, headers) => settle.resolve(reply(status, body, headers)),
      fail: () => settle.reject(new TypeError("Failed to fetch")),
    });
    return promise;
  });
  vi.stubGlobal("fetch", fetchMock);
  const pending = () => requests.filter((request) => !request.done);
  return {
    requests,
    // The oldest unanswered request for a method and path.
    next(method, path) {
      const request = requests.find((r) => !r.taken && r.method === method && r.path === path);
      if (!request) throw new Error(`no pending ${method} ${path}`);
      request.taken = true;
      return request;
    },
    count: (method, path) => requests.filter((r) => r.method === method && r.path === path).length,
    pending,
  };
}

// Lets the page's promise chains run (the page's requests pass through the document's keeper).
export async function settle() {
  for (let i = 0; i < 40; i += 1) await Promise.resolve();
}

// The page paired and holding `stored` (a document as the server sends it) at revision
// `etag` (null: a server that names none), read as a sync reads it; the requests made so far
// are forgotten.
export async function loadDocument(net, stored, etag = '"rev-1"') {
  const reading = synchronizeState("test", { force: true, silent: true });
  await settle();
  net.next("GET", "/api/lan/state").answer(200, stored, etag ? { etag } : {});
  await reading;
  net.requests.length = 0;
}

export class FakeEventSource {
  static instances = [];
  constructor(url) {
    this.url = url;
    this.closed = false;
    this.listeners = {};
    FakeEventSource.instances.push(this);
  }
  addEventListener(type, listener) {
    (this.listeners[type] ||= []).push(listener);
  }
  emit(type, data) {
    for (const listener of this.listeners[type] || []) listener({ data });
  }
  close() {
    this.closed = true;
  }
}

// A fresh page under fake timers with a scripted network; closePage undoes it.
export function openPage() {
  vi.useFakeTimers();
  const elements = loadPage();
  return { elements, net: scriptedFetch() };
}

export function closePage() {
  vi.clearAllTimers();
  vi.useRealTimers();
  vi.unstubAllGlobals();
}

// A tab shown as its navigation button shows it: its list is drawn then.
export function showTab(tabName) {
  activateTab(tabName);
  showList(tabName);
}
