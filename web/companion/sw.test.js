// The service worker's handlers, run from the file as served, against fake caches and a fake
// network.
import { readFileSync } from "node:fs";
import { runInNewContext } from "node:vm";
import { beforeEach, describe, expect, it, vi } from "vitest";

const source = readFileSync(new URL("./sw.js", import.meta.url), "utf8");
const ORIGIN = "http://192.168.1.20:8787";
const SHELL = [
  "/",
  "/manifest.webmanifest",
  "/favicon.svg",
  "/apple-touch-icon.png",
  "/pwa/icon/128.png",
  "/pwa/icon/256.png",
  "/pwa/icon/512.png",
];

const keyOf = (request) => new URL(typeof request === "string" ? request : request.url, ORIGIN).href;

// A reply as the worker sees one: only what it reads.
function reply(body, { status = 200, type = "basic" } = {}) {
  return { body, status, type, clone: () => reply(body, { status, type }) };
}

class FakeCache {
  entries = new Map();
  async put(request, response) {
    this.entries.set(keyOf(request), response);
  }
  async match(request) {
    return this.entries.get(keyOf(request));
  }
  async addAll(urls) {
    const replies = await Promise.all(urls.map((url) => network(url)));
    if (replies.some((r) => r.status !== 200)) throw new TypeError("addAll: a request failed");
    urls.forEach((url, i) => this.entries.set(keyOf(url), replies[i]));
  }
}

class FakeCacheStorage {
  caches = new Map();
  async open(name) {
    if (!this.caches.has(name)) this.caches.set(name, new FakeCache());
    return this.caches.get(name);
  }
  async keys() {
    return [...this.caches.keys()];
  }
  async delete(name) {
    return this.caches.delete(name);
  }
  async match(request) {
    for (const cache of this.caches.values()) {
      const found = await cache.match(request);
      if (found) return found;
    }
    return undefined;
  }
}

let network; // the fake fetch: (request) => Promise of a reply
let caches;
let worker;

function loadWorker() {
  const handlers = {};
  const self = {
    addEventListener: (type, fn) => (handlers[type] = fn),
    skipWaiting: vi.fn(async () => undefined),
    clients: { claim: vi.fn(async () => undefined) },
  };
  runInNewContext(source, {
    self,
    caches,
    fetch: (request) => network(request),
    URL,
    Response: { error: () => ({ type: "error", status: 0 }) },
  });
  return { self, handlers };
}

// Runs one event through the worker: what it waited for, and how it answered a fetch.
function dispatch(type, fields = {}) {
  const event = { ...fields, waited: undefined, answer: undefined };
  event.waitUntil = (promise) => (event.waited = promise);
  event.respondWith = (promise) => (event.answer = Promise.resolve(promise));
  worker.handlers[type](event);
  return event;
}

const request = (path, method = "GET") => ({ url: new URL(path, ORIGIN).href, method });
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => {
  caches = new FakeCacheStorage();
  network = vi.fn(async (req) => reply(`network ${keyOf(req)}`));
  worker = loadWorker();
});

describe("install", () => {
  it("stores the seven shell paths in the one cache and takes over at once", async () => {
    const event = dispatch("install");
    expect(worker.self.skipWaiting).toHaveBeenCalledTimes(1);
    await event.waited;
    const cache = caches.caches.get("quorix-telu-mobile-v1");
    expect([...cache.entries.keys()]).toEqual(SHELL.map(keyOf));
    expect(SHELL).not.toContain("/companion");
  });

  it("installs with an empty cache when one path cannot be fetched", async () => {
    network = vi.fn(async (req) => (keyOf(req).endsWith("/512.png") ? reply("", { status: 404 }) : reply("x")));
    const event = dispatch("install");
    await expect(event.waited).resolves.toBeUndefined();
    expect(caches.caches.get("quorix-telu-mobile-v1").entries.size).toBe(0);
    expect(worker.self.skipWaiting).toHaveBeenCalled();
  });

  it("does not wait for the batch before skipping the wait", () => {
    network = () => new Promise(() => {});
    dispatch("install");
    expect(worker.self.skipWaiting).toHaveBeenCalledTimes(1);
  });
});

describe("activate", () => {
  it("deletes every cache of another name, keeps its own, then claims the pages", async () => {
    await caches.open("quorix-telu-mobile-v1");
    await caches.open("quorix-telu-mobile-v0");
    await caches.open("other");
    const event = dispatch("activate");
    await event.waited;
    expect(await caches.keys()).toEqual(["quorix-telu-mobile-v1"]);
    expect(worker.self.clients.claim).toHaveBeenCalledTimes(1);
  });
});

describe("fetch", () => {
  it("leaves requests other than GET to the browser, also offline", () => {
    network = vi.fn(async () => {
      throw new TypeError("offline");
    });
    for (const method of ["PUT", "POST", "HEAD"]) {
      const event = dispatch("fetch", { request: request("/api/lan/state", method) });
      expect(event.answer).toBeUndefined();
    }
    expect(network).not.toHaveBeenCalled();
  });

  it("asks the network for the LAN API, never the cache, and stores nothing", async () => {
    const cache = await caches.open("quorix-telu-mobile-v1");
    await cache.put(request("/api/lan/state"), reply("stale"));
    const event = dispatch("fetch", { request: request("/api/lan/state?x=1") });
    expect((await event.answer).body).toBe(`network ${ORIGIN}/api/lan/state?x=1`);
    await settle();
    expect(cache.entries.size).toBe(1);

    network = async () => {
      throw new TypeError("offline");
    };
    const offline = dispatch("fetch", { request: request("/api/lan/state") });
    await expect(offline.answer).rejects.toThrow("offline");
  });

  it("passes a good same-origin reply on and keeps a copy per URL, the latest winning", async () => {
    const first = dispatch("fetch", { request: request("/pwa/icon/128.png?v=1") });
    expect((await first.answer).body).toBe(`network ${ORIGIN}/pwa/icon/128.png?v=1`);
    network = async () => reply("newer");
    await dispatch("fetch", { request: request("/pwa/icon/128.png?v=1") }).answer;
    await dispatch("fetch", { request: request("/pwa/icon/128.png?v=2") }).answer;
    await settle();
    const cache = caches.caches.get("quorix-telu-mobile-v1");
    expect(cache.entries.get(`${ORIGIN}/pwa/icon/128.png?v=1`).body).toBe("newer");
    expect(cache.entries.has(`${ORIGIN}/pwa/icon/128.png?v=2`)).toBe(true);
  });

  it.each([
    ["a status other than 200", { status: 404 }],
    ["a cross-origin reply", { type: "cors" }],
    ["an opaque reply", { status: 0, type: "opaque" }],
  ])("passes %s on unchanged without storing it", async (_, shape) => {
    const sent = reply("x", shape);
    network = async () => sent;
    const event = dispatch("fetch", { request: request("/favicon.svg") });
    expect(await event.answer).toBe(sent);
    await settle();
    expect(caches.caches.size).toBe(0);
  });

  it("answers without waiting for the cache write", async () => {
    const stuck = new FakeCacheStorage();
    stuck.open = () => new Promise(() => {});
    caches = stuck;
    worker = loadWorker();
    const event = dispatch("fetch", { request: request("/") });
    expect((await event.answer).body).toBe(`network ${ORIGIN}/`);
  });

  describe("offline", () => {
    beforeEach(async () => {
      network = async () => {
        throw new TypeError("offline");
      };
    });

    it("answers from the stored reply for the request, else the stored page", async () => {
      const cache = await caches.open("quorix-telu-mobile-v1");
      await cache.put("/", reply("page"));
      await cache.put("/favicon.svg", reply("icon"));
      expect((await dispatch("fetch", { request: request("/favicon.svg") }).answer).body).toBe("icon");
      expect((await dispatch("fetch", { request: request("/invoices/never-cached") }).answer).body).toBe("page");
      expect((await dispatch("fetch", { request: request("/pwa/icon/32.png") }).answer).body).toBe("page");
    });

    it("fails as a network error when nothing is stored", async () => {
      const answer = await dispatch("fetch", { request: request("/") }).answer;
      expect(answer.type).toBe("error");
    });
  });
});
