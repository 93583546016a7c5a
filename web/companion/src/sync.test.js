// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { processLiveSyncEvent, startLiveSync } from "./live.js";
import { app, noteLocalChange } from "./state.js";
import { requestSync, saveState, setRedraw, synchronizeState } from "./sync.js";
import { FakeEventSource, closePage, openPage, settle } from "./test-page.js";

let net;
let elements;

beforeEach(() => {
  ({ elements, net } = openPage());
  app.token = "T".repeat(40);
  setRedraw(() => {});
  FakeEventSource.instances = [];
  vi.stubGlobal("EventSource", FakeEventSource);
});

afterEach(closePage);

const STATE = "/api/lan/state";

describe("sync requests", () => {
  it("folds a burst of triggers into one read", async () => {
    requestSync("focus");
    requestSync("visible");
    processLiveSyncEvent('{"type":"state_changed","source":"lan_put"}');
    await vi.advanceTimersByTimeAsync(119);
    expect(net.count("GET", STATE)).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(net.count("GET", STATE)).toBe(1);
    expect(net.requests[0].headers.authorization).toBe(`Bearer ${app.token}`);
  });

  it.each([
    ['{"type":"connected","at":1}', 0],
    ["not json", 1],
    ["", 1],
    ['{"type":"state_changed","source":"lagged"}', 1],
  ])("the notice %j asks for %s read", async (data, reads) => {
    processLiveSyncEvent(data);
    await vi.advanceTimersByTimeAsync(200);
    expect(net.count("GET", STATE)).toBe(reads);
  });

  it("runs one follow-up after a read during which more were asked for", async () => {
    synchronizeState("a", { silent: true });
    synchronizeState("b", { silent: true });
    synchronizeState("c", { silent: true });
    expect(net.count("GET", STATE)).toBe(1);
    net.next("GET", STATE).answer(200, {});
    await settle();
    expect(net.count("GET", STATE)).toBe(2);
    net.next("GET", STATE).answer(200, {});
    await settle();
    expect(net.count("GET", STATE)).toBe(2);
  });

  it("does nothing without a token, unless asked to open the pairing", async () => {
    app.token = "";
    await synchronizeState("auto", { silent: true });
    expect(elements.pairOverlay.classList.contains("hidden")).toBe(true);
    await synchronizeState("synchronisation manuelle", { force: true, forceOverlay: true });
    expect(elements.pairOverlay.classList.contains("hidden")).toBe(false);
    expect(elements.pairStatusText.textContent).toBe("Appairage requis avant synchronisation.");
    expect(net.requests).toHaveLength(0);
  });
});

describe("a read that fails", () => {
  it("keeps a token the server still accepts", async () => {
    const run = synchronizeState("manual", { force: true });
    net.next("GET", STATE).answer(500);
    await settle();
    net.next("GET", "/api/lan/me").answer(200, { authenticated: true });
    await run;
    expect(app.token).not.toBe("");
    expect(elements.syncText.textContent).toBe("Erreur sync. Reessayez.");
    expect(elements.connectionText.textContent).toBe("Connexion desktop instable");
    expect(elements.toast.textContent).toBe("Synchronisation impossible.");
    expect(elements.pairOverlay.classList.contains("hidden")).toBe(true);
  });

  it("clears a token when the server cannot be reached", async () => {
    localStorage.setItem("quorix-telu.lan.token", app.token);
    const run = synchronizeState("auto", { silent: true });
    net.next("GET", STATE).fail();
    await settle();
    net.next("GET", "/api/lan/me").fail();
    await run;
    expect(app.token).toBe("");
    expect(localStorage.getItem("quorix-telu.lan.token")).toBeNull();
    expect(elements.pairStatusText.textContent).toBe("Session expiree. Reappairez ce telephone.");
    expect(elements.toast.textContent).toBe("");
  });
});

describe("saves", () => {
  beforeEach(() => {
    app.data = { version: 1, settings: {}, clients: [], services: [], invoices: [], nextInvoiceNumber: 1 };
  });

  it("sends nothing without a loaded document", async () => {
    app.data = null;
    expect(await saveState("x")).toBe(false);
    expect(net.requests).toHaveLength(0);
  });

  it("queues one follow-up for saves asked for during a save, sending the copy as it is then", async () => {
    const first = saveState("facture enregistree");
    app.data.clients.push({ id: "a" });
    const second = saveState("client ajoute");
    app.data.clients.push({ id: "b" });
    const third = saveState("client ajoute");
    expect(net.count("PUT", STATE)).toBe(1);
    expect(elements.createInvoiceBtn.disabled).toBe(true);

    net.next("PUT", STATE).answer(200, { ok: true });
    await settle();
    expect(net.count("PUT", STATE)).toBe(2);
    expect(JSON.parse(net.requests[1].body).clients.map((c) => c.id)).toEqual(["a", "b"]);
    net.next("PUT", STATE).answer(200, { ok: true });
    expect(await Promise.all([first, second, third])).toEqual([true, true, true]);
    expect(elements.saveHint.textContent).toBe("Enregistre sur desktop. sauvegarde differree.");
    expect(net.count("PUT", STATE)).toBe(2);
  });

  it("reports a failure to its caller and takes the caller's change out of the copy", async () => {
    app.data.clients.push({ id: "new" });
    const saved = saveState("client ajoute", () => app.data.clients.pop());
    net.next("PUT", STATE).answer(500);
    expect(await saved).toBe(false);
    expect(app.data.clients).toEqual([]);
    expect(elements.saveHint.textContent).toBe("Echec enregistrement desktop.");
    expect(elements.toast.textContent).toBe("Erreur enregistrement.");
  });

  it("asks for a read after a save, and runs one marked during the save at its end", async () => {
    const saving = saveState("x");
    synchronizeState("auto", { silent: true });
    expect(net.count("GET", STATE)).toBe(0);
    net.next("PUT", STATE).answer(200, {});
    await saving;
    expect(net.count("GET", STATE)).toBe(1);
    net.next("GET", STATE).answer(200, {});
    await settle();
    await vi.advanceTimersByTimeAsync(120);
    expect(net.count("GET", STATE)).toBe(2);
  });

  it("never applies a read answered after a newer change or save", async () => {
    const redraw = vi.fn();
    setRedraw(redraw);
    const read = synchronizeState("auto", { silent: true });
    app.data.clients.push({ id: "typed-on-phone" });
    noteLocalChange();
    const saving = saveState("client ajoute");
    // The read started before the change: its document lacks the client.
    net.next("GET", STATE).answer(200, { clients: [] });
    await read;
    expect(app.data.clients.map((c) => c.id)).toEqual(["typed-on-phone"]);
    expect(redraw).not.toHaveBeenCalled();
    net.next("PUT", STATE).answer(200, {});
    await saving;
    // The follow-up read is the one applied.
    net.next("GET", STATE).answer(200, { clients: [{ id: "typed-on-phone" }] });
    await settle();
    expect(redraw).toHaveBeenCalledTimes(1);
  });

  it("does not apply a forced read that started while a save was running", async () => {
    const saving = saveState("x");
    const read = synchronizeState("manual", { force: true });
    net.next("GET", STATE).answer(200, { clients: [{ id: "old" }] });
    await read;
    expect(app.data.clients).toEqual([]);
    net.next("PUT", STATE).answer(200, {});
    await saving;
  });
});

describe("the live stream", () => {
  it("reopens 1,600 ms after an error, and ignores a source it replaced", async () => {
    startLiveSync();
    const [first] = FakeEventSource.instances;
    expect(first.url).toBe(`/api/lan/events?token=${app.token}`);
    first.emit("error");
    expect(first.closed).toBe(true);
    expect(app.liveEvents).toBeNull();
    await vi.advanceTimersByTimeAsync(1599);
    expect(FakeEventSource.instances).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(FakeEventSource.instances).toHaveLength(2);
    first.emit("state", "{}");
    await vi.advanceTimersByTimeAsync(200);
    expect(net.count("GET", STATE)).toBe(0);
  });

  it("opens after a successful read that finds it closed", async () => {
    const read = synchronizeState("auto", { silent: true });
    net.next("GET", STATE).answer(200, {});
    await read;
    expect(FakeEventSource.instances).toHaveLength(1);
    expect(elements.syncText.textContent).toMatch(/^Synchronise a \d\d:\d\d$/);
  });
});
