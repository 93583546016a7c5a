// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MAX_WRITE_ATTEMPTS } from "./keeper.js";
import { processLiveSyncEvent, startLiveSync } from "./live.js";
import { app } from "./state.js";
import { BUSY_MESSAGE, TOO_LARGE_MESSAGE, commitChange, requestSync, setRedraw, synchronizeState } from "./sync.js";
import { FakeEventSource, closePage, loadDocument, openPage, settle } from "./test-page.js";
import { STORED, addClient, markPaid, storedInvoice } from "./test-stored.js";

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

// The change's PUT, once the keeper has made the change.
async function nextPut() {
  await settle();
  return net.next("PUT", STATE);
}

describe("sync requests", () => {
  it("folds a burst of triggers into one read", async () => {
    requestSync("focus");
    requestSync("visible");
    processLiveSyncEvent('{"type":"state_changed","source":"lan_put"}');
    await vi.advanceTimersByTimeAsync(119);
    expect(net.count("GET", STATE)).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    await settle();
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
    await settle();
    expect(net.count("GET", STATE)).toBe(reads);
  });

  it("runs one follow-up after a read during which more were asked for", async () => {
    synchronizeState("a", { silent: true });
    synchronizeState("b", { silent: true });
    synchronizeState("c", { silent: true });
    await settle();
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

describe("revisions on reading", () => {
  it("a periodic read names the copy's revision, and an unchanged document costs nothing", async () => {
    await loadDocument(net, STORED, '"r1"');
    const copy = app.data;
    const redraw = vi.fn();
    setRedraw(redraw);
    const read = synchronizeState("auto", { silent: true });
    await settle();
    const get = net.next("GET", STATE);
    expect(get.headers["if-none-match"]).toBe('"r1"');
    // Nothing on screen changes for it, the button included.
    expect(elements.syncBtn.disabled).toBe(false);
    get.answer(304, undefined, { etag: '"r1"' });
    await read;
    expect(app.data).toBe(copy);
    expect(redraw).not.toHaveBeenCalled();
    expect(elements.syncText.textContent).toMatch(/^Synchronise a \d\d:\d\d$/);
  });

  it("a server that names no revision: the same document read again changes nothing", async () => {
    const withLines = {
      ...STORED,
      invoices: [storedInvoice("0001", { lineItems: [{ id: "l1", description: "Audit", price: 100, qty: 1 }] })],
    };
    await loadDocument(net, withLines, null);
    expect(app.data.services.map((service) => service.name)).toEqual(["Audit"]);
    const copy = app.data;
    const redraw = vi.fn();
    setRedraw(redraw);
    const read = synchronizeState("auto", { silent: true });
    await settle();
    const get = net.next("GET", STATE);
    expect(get.headers["if-none-match"]).toBeUndefined();
    get.answer(200, withLines);
    await read;
    expect(app.data).toBe(copy);
    expect(redraw).not.toHaveBeenCalled();
  });

  it("the manual sync reads the whole document", async () => {
    await loadDocument(net, STORED, '"r1"');
    synchronizeState("synchronisation manuelle", { force: true, wholeDocument: true });
    await settle();
    expect(net.next("GET", STATE).headers["if-none-match"]).toBeUndefined();
    expect(elements.syncBtn.disabled).toBe(true);
  });

  it("a changed document replaces the copy, which keeps the records that stayed the same", async () => {
    await loadDocument(net, { ...STORED, invoices: [storedInvoice("0002"), storedInvoice("0001")] }, '"r1"');
    const [, unchanged] = app.data.invoices;
    const read = synchronizeState("auto", { silent: true });
    await settle();
    const changed = {
      ...STORED,
      invoices: [storedInvoice("0002", { total: 250 }), storedInvoice("0001")],
      nextInvoiceNumber: 3,
    };
    net.next("GET", STATE).answer(200, changed, { etag: '"r2"' });
    await read;
    expect(app.data.invoices.map((entry) => entry.total)).toEqual([250, 100]);
    expect(app.data.invoices[1]).toBe(unchanged);
    expect(app.data.nextInvoiceNumber).toBe(3);
    // The next read names the new revision.
    synchronizeState("auto", { silent: true });
    await settle();
    expect(net.next("GET", STATE).headers["if-none-match"]).toBe('"r2"');
  });

  it("a document sent in several parts reaches the copy whole and in order", async () => {
    const invoices = Array.from({ length: 700 }, (_, i) => storedInvoice(String(i).padStart(4, "0")));
    await loadDocument(net, { ...STORED, invoices }, '"r1"');
    expect(app.data.invoices.map((entry) => entry.id)).toEqual(invoices.map((entry) => entry.id));
  });

  it("never applies a read answered after a newer change", async () => {
    await loadDocument(net, STORED, '"r1"');
    const redraw = vi.fn();
    setRedraw(redraw);
    const read = synchronizeState("auto", { silent: true });
    await settle();
    const saved = commitChange("client ajoute", addClient("Salma"));
    // The read started before the change: its document lacks the client.
    net.next("GET", STATE).answer(200, STORED, { etag: '"r1"' });
    await read;
    expect(app.data.clients.map((client) => client.fullName)).toEqual(["Omar", "Salma"]);
    expect(redraw).not.toHaveBeenCalled();
    (await nextPut()).answer(200, { ok: true }, { etag: '"r2"' });
    expect(await saved).toEqual({ saved: true, invoiceNumber: undefined });
    // The follow-up read is the one applied.
    await settle();
    net.next("GET", STATE).answer(200, { ...STORED, clients: [{ id: "c1", fullName: "Omar" }] }, { etag: '"r3"' });
    await settle();
    expect(redraw).toHaveBeenCalledTimes(1);
  });
});

describe("saves", () => {
  beforeEach(() => loadDocument(net, STORED, '"r1"'));

  it("names the revision it read, and the next one the revision the server gave back", async () => {
    const first = commitChange("client ajoute", addClient("Salma"));
    const put = await nextPut();
    expect(put.headers["if-match"]).toBe('"r1"');
    expect(JSON.parse(put.body).clients.map((client) => client.fullName)).toEqual(["Omar", "Salma"]);
    put.answer(200, { ok: true, saved: true }, { etag: '"r2"' });
    expect((await first).saved).toBe(true);
    expect(elements.saveHint.textContent).toBe("Enregistre sur desktop. client ajoute.");

    commitChange("client ajoute", addClient("Karim"));
    expect((await nextPut()).headers["if-match"]).toBe('"r2"');
  });

  it("sends the changes made during a save in one follow-up", async () => {
    const first = commitChange("client ajoute", addClient("A"));
    const put = await nextPut();
    const second = commitChange("client ajoute", addClient("B"));
    const third = commitChange("client ajoute", addClient("C"));
    await settle();
    expect(elements.createInvoiceBtn.disabled).toBe(true);
    put.answer(200, { ok: true }, { etag: '"r2"' });
    const followUp = await nextPut();
    expect(JSON.parse(followUp.body).clients.map((client) => client.fullName)).toEqual(["Omar", "A", "B", "C"]);
    followUp.answer(200, { ok: true }, { etag: '"r3"' });
    expect((await Promise.all([first, second, third])).map((outcome) => outcome.saved)).toEqual([true, true, true]);
    expect(elements.saveHint.textContent).toBe("Enregistre sur desktop. sauvegarde differree.");
    expect(net.count("PUT", STATE)).toBe(2);
    expect(elements.createInvoiceBtn.disabled).toBe(false);
  });

  it.each([
    [500, "Erreur enregistrement."],
    [413, TOO_LARGE_MESSAGE],
  ])("a save answered %s takes its change out of the copy and says %j", async (status, message) => {
    const saved = commitChange("client ajoute", addClient("Salma"));
    (await nextPut()).answer(status, "Failed to buffer the request body: length limit exceeded");
    expect(await saved).toEqual({ saved: false });
    expect(app.data.clients.map((client) => client.fullName)).toEqual(["Omar"]);
    expect(elements.saveHint.textContent).toBe("Echec enregistrement desktop.");
    expect(elements.toast.textContent).toBe(message);
    expect(elements.toast.classList.contains("error")).toBe(true);
  });

  it("drops a change that the desktop's document no longer allows, and says why", async () => {
    const saved = commitChange("facture marquee payee", markPaid("0001"));
    (await nextPut()).answer(409, "The document changed since it was read");
    await settle();
    net.next("GET", STATE).answer(200, { ...STORED, invoices: [] }, { etag: '"r2"' });
    expect(await saved).toEqual({ saved: false });
    expect(net.count("PUT", STATE)).toBe(1);
    const reason = "Facture FAC-2024-0001 supprimee sur le desktop: paiement non enregistre.";
    expect(elements.toast.textContent).toBe(reason);
    expect(elements.saveHint.textContent).toBe(reason);
    expect(app.data.invoices).toEqual([]);
  });

  it("gives up for now when the desktop keeps writing", async () => {
    const saved = commitChange("client ajoute", addClient("Salma"));
    for (let attempt = 1; attempt <= MAX_WRITE_ATTEMPTS; attempt += 1) {
      (await nextPut()).answer(409, "The document changed since it was read");
      if (attempt === MAX_WRITE_ATTEMPTS) break;
      await settle();
      net.next("GET", STATE).answer(200, STORED, { etag: `"d${attempt}"` });
    }
    expect(await saved).toEqual({ saved: false });
    expect(elements.toast.textContent).toBe(BUSY_MESSAGE);
    expect(app.data.clients.map((client) => client.fullName)).toEqual(["Omar"]);
  });

  it("asks for a read after a save, and runs one asked for during the save at its end", async () => {
    const saved = commitChange("client ajoute", addClient("Salma"));
    const put = await nextPut();
    synchronizeState("auto", { silent: true });
    await settle();
    expect(net.count("GET", STATE)).toBe(0);
    put.answer(200, {}, { etag: '"r2"' });
    await saved;
    await settle();
    expect(net.count("GET", STATE)).toBe(1);
    net.next("GET", STATE).answer(304, undefined, { etag: '"r2"' });
    await settle();
    await vi.advanceTimersByTimeAsync(120);
    await settle();
    expect(net.count("GET", STATE)).toBe(2);
  });

  it("does not apply a forced read that started while a save was running", async () => {
    const saved = commitChange("client ajoute", addClient("Salma"));
    const put = await nextPut();
    const read = synchronizeState("manual", { force: true, wholeDocument: true });
    await settle();
    net.next("GET", STATE).answer(200, { clients: [{ id: "old" }] }, { etag: '"old"' });
    await read;
    expect(app.data.clients.map((client) => client.fullName)).toEqual(["Omar", "Salma"]);
    put.answer(200, {}, { etag: '"r2"' });
    await saved;
  });

  it("sends nothing without a loaded document", async () => {
    app.data = null;
    expect(await commitChange("client ajoute", addClient("Salma"))).toEqual({ saved: false });
    await settle();
    expect(net.requests).toHaveLength(0);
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
    await settle();
    net.next("GET", STATE).answer(200, {});
    await read;
    expect(FakeEventSource.instances).toHaveLength(1);
    expect(elements.syncText.textContent).toMatch(/^Synchronise a \d\d:\d\d$/);
  });
});
