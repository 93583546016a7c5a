import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  createAppStore,
  LIVE_SYNC_DESCRIPTION,
  LIVE_SYNC_NOTICE,
  RECOVERED_TITLE,
  REFUSED_CHANGES_TITLE,
  type AppStore,
} from "./appStore";
import { hostBridge } from "./host/bridge";
import { createDefaultAppState } from "./document/defaults";
import { RETRY_DELAYS_MS, type Timers } from "./retrySchedule";
import { createFakeHost, type FakeHost } from "./host/fakeHost";
import { serializeAppState, type StorageLike } from "./documentText";
import { noticeText } from "./saveStatus";
import { textHash } from "./document/textHash";
import { WEB_COPY_SYNC_KEY, WEB_STORAGE_KEY } from "./webCopy";
import { client, createTestEnv, documentWith, invoice, line, type TestEnv } from "./document/testSupport";
import type { AppState } from "./document/types";

/** Compact JSON with every object's keys sorted, as the LAN server stores a phone's document. */
const sortedJson = (value: unknown) =>
  JSON.stringify(value, (_key, item: unknown) =>
    item && typeof item === "object" && !Array.isArray(item)
      ? Object.fromEntries(Object.entries(item).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)))
      : item,
  );

// Lets every pending promise and queued microtask run.
const settle = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/** Timers the test fires by hand: the delays asked for are kept, in order. */
function manualTimers() {
  const queue = new Map<number, () => void>();
  const delays: number[] = [];
  let next = 0;
  const timers: Timers = {
    setTimeout(run, ms) {
      delays.push(ms);
      queue.set(++next, run);
      return next;
    },
    clearTimeout: (handle) => void queue.delete(handle as number),
  };
  return {
    timers,
    delays,
    pending: () => queue.size,
    async fire() {
      const [id, run] = [...queue.entries()][0] ?? [];
      if (id === undefined || !run) throw new Error("no timer waiting");
      queue.delete(id);
      run();
      await settle();
    },
  };
}

interface Harness {
  host: FakeHost;
  store: AppStore;
  env: TestEnv;
  events: string[];
  storage: StorageLike & { data: Map<string, string> };
  toast: { success: ReturnType<typeof vi.fn>; error: ReturnType<typeof vi.fn> };
  clock: ReturnType<typeof manualTimers>;
  closeHandlers: Array<() => Promise<void>>;
  shown: () => AppState;
  stored: () => AppState;
  status: () => string;
}

interface HarnessOptions {
  hostText?: string | null;
  webCopy?: string;
  copySync?: object;
  inShell?: boolean;
  /** A later session of the same window: its host and its web storage. */
  host?: FakeHost;
  data?: Map<string, string>;
  /** Web storage refuses a write that would make it hold more characters than this. */
  storageLimit?: number;
  /** Marks the identifiers this session makes, so that sessions never make the same. */
  idTag?: string;
  /** When the work that follows a change runs. */
  schedule?: (run: () => void) => void;
}

function harness(options: HarnessOptions = {}): Harness {
  const events: string[] = [];
  const host = options.host ?? createFakeHost(options.hostText ?? null);
  const originalInvoke = host.shell.invoke.bind(host.shell);
  host.shell.invoke = (cmd, args) => {
    events.push(cmd);
    return originalInvoke(cmd, args);
  };
  if (options.inShell !== false) vi.stubGlobal("window", { __QUORIX_SHELL__: host.shell });
  const data = options.data ?? new Map<string, string>();
  if (options.webCopy !== undefined) data.set(WEB_STORAGE_KEY, options.webCopy);
  if (options.copySync !== undefined) data.set(WEB_COPY_SYNC_KEY, JSON.stringify(options.copySync));
  const held = (except: string) =>
    [...data.entries()].reduce((sum, [key, value]) => sum + (key === except ? 0 : value.length), 0);
  const storage = {
    data,
    getItem: (key: string) => data.get(key) ?? null,
    setItem: (key: string, value: string) => {
      if (held(key) + value.length > (options.storageLimit ?? Infinity)) throw new Error("QuotaExceededError");
      events.push(key === WEB_STORAGE_KEY ? "web-storage" : "web-storage-description");
      data.set(key, value);
    },
    removeItem: (key: string) => void data.delete(key),
  };
  const clockAndIds = createTestEnv(new Date(2026, 2, 20, 12, 0));
  const env: TestEnv = { ...clockAndIds, newId: (prefix) => `${clockAndIds.newId(prefix)}-${options.idTag ?? "made"}` };
  const toast = { success: vi.fn(), error: vi.fn() };
  const clock = manualTimers();
  const closeHandlers: Array<() => Promise<void>> = [];
  const store = createAppStore({
    bridge: hostBridge,
    storage,
    env,
    toast,
    timers: clock.timers,
    schedule: options.schedule,
    setLanguageTag: (tag) => events.push(`lang:${tag}`),
    onBeforeClose: (handler) => {
      closeHandlers.push(handler);
      return () => closeHandlers.splice(closeHandlers.indexOf(handler), 1);
    },
  });
  return {
    host,
    store,
    env,
    events,
    storage,
    toast,
    clock,
    closeHandlers,
    shown: () => store.getSnapshot().state,
    stored: () => JSON.parse(host.text() ?? "null") as AppState,
    status: () => store.getSnapshot().persistence.status,
  };
}

function sampleDocument(): AppState {
  return documentWith({
    clients: [client("client-1", "Amal")],
    invoices: [
      invoice({ id: "inv-a", issueDate: "2026-03-01", lineItems: [line(100)], total: 5 }),
      invoice({ id: "inv-b", issueDate: "2026-03-02", lineItems: [line(40)] }),
    ],
    nextInvoiceNumber: 3,
  });
}

/** The sample as the desktop stores it: loading it changes nothing. */
const loadedSample = () => {
  const h = harness({ hostText: JSON.stringify(sampleDocument()) });
  return h;
};

let consoleError: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  consoleError = vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  vi.unstubAllGlobals();
  consoleError.mockRestore();
});

async function started(h: Harness): Promise<() => void> {
  const stop = h.store.start();
  await h.store.ready();
  await settle();
  return stop;
}

/** Started on a stored document that the desktop has already written in its own form. */
async function startedOnSample(): Promise<Harness> {
  const h = loadedSample();
  await started(h);
  expect(h.status()).toBe("saved");
  return h;
}

describe("loading and saving", () => {
  it("shows the defaults when nothing is stored and writes them at once, in the save order", async () => {
    const h = harness();
    expect(h.store.getSnapshot().hydrated).toBe(false);
    await started(h);
    expect(h.store.getSnapshot()).toMatchObject({ hydrated: true, state: createDefaultAppState() });
    // The copy's description before the host's write; the copy's text once the frame is drawn.
    expect(h.events.filter((event) => event !== "web-storage-description")).toEqual([
      "read_persisted_app_state",
      "sync_reminder_snapshot",
      "lang:fr",
      "write_persisted_app_state",
      "web-storage",
    ]);
    expect(h.events.indexOf("web-storage-description")).toBe(1);
    expect(h.host.text()).toBe(serializeAppState(createDefaultAppState()));
    expect(h.storage.data.get(WEB_STORAGE_KEY)).toBe(h.host.text());
    expect(JSON.parse(h.storage.data.get(WEB_COPY_SYNC_KEY) ?? "")).toEqual({
      revision: h.host.revision(),
      saved: true,
      hash: textHash(h.host.text() ?? ""),
      changes: [],
      offer: null,
    });
    expect(h.status()).toBe("saved");
  });

  it("loads the host's document with the load rules and writes it back over the revision it read", async () => {
    const h = harness({ hostText: JSON.stringify(sampleDocument()), webCopy: "{}" });
    await started(h);
    expect(h.shown().invoices.map((i) => [i.id, i.total])).toEqual([
      ["inv-b", 40],
      ["inv-a", 100],
    ]);
    expect(h.stored().invoices[1]?.total).toBe(100);
    const write = h.host.shell.calls.find((c) => c.cmd === "write_persisted_app_state");
    expect(write?.args?.baseRevision).toBe("r1");
    const snapshot = h.host.shell.calls.find((c) => c.cmd === "sync_reminder_snapshot")?.args?.snapshot;
    expect(snapshot).toMatchObject({
      reminderDays: 7,
      reminders: [
        { invoiceId: "inv-a", overdueDays: 19 },
        { invoiceId: "inv-b", overdueDays: 18 },
      ],
    });
  });

  it("writes nothing back when loading leaves the content as it is, whatever its key order or spacing", async () => {
    const h = await startedOnSample();
    expect(h.host.desktopWrites()).toHaveLength(1);
    const loaded = h.stored();
    for (const text of [h.host.text() ?? "", sortedJson(loaded), JSON.stringify(loaded, null, 2)]) {
      const again = harness({ hostText: text });
      await started(again);
      expect(again.host.desktopWrites()).toEqual([]);
      expect(again.shown()).toEqual(loaded);
    }
  });

  it("falls back to the web-storage copy when the host has nothing, and uses web storage only outside the shell", async () => {
    const copy = serializeAppState({ ...createDefaultAppState(), nextInvoiceNumber: 12 });
    const h = harness({ webCopy: copy });
    await started(h);
    expect(h.shown().nextInvoiceNumber).toBe(12);
    expect(h.host.text()).toBe(copy);

    vi.unstubAllGlobals();
    const outside = harness({ inShell: false, webCopy: serializeAppState(sampleDocument()) });
    await started(outside);
    expect(outside.shown().invoices).toHaveLength(2);
    expect(outside.host.shell.calls).toEqual([]);
    expect(outside.status()).toBe("saved");
  });

  it("writes once for several actions in one handler, each seeing the previous document", async () => {
    const h = await startedOnSample();
    const before = h.host.desktopWrites().length;
    const { actions } = h.store;
    const first = actions.createInvoice({ clientId: "client-1", issueDate: "2026-03-20", lineItems: [] });
    const second = actions.createInvoice({ clientId: "client-1", issueDate: "2026-03-20", lineItems: [] });
    const paid = ["inv-a", "inv-b"].map((id) =>
      actions.addPayment(id, {
        amount: h.shown().invoices.find((i) => i.id === id)?.remainingAmount ?? 0,
        method: "cash",
      }),
    );
    expect([first.invoiceNumber, second.invoiceNumber]).toEqual(["FAC-2026-0003", "FAC-2026-0004"]);
    expect(paid).toEqual([{ ok: true }, { ok: true }]);
    expect(h.status()).toBe("saving");
    await settle();
    expect(h.host.desktopWrites().length - before).toBe(1);
    expect(h.stored().nextInvoiceNumber).toBe(5);
    expect(h.status()).toBe("saved");
    const notices = h.host.shell.calls.filter((c) => c.cmd === "send_native_notification").map((c) => c.args);
    expect(notices).toEqual([
      { title: "Facture payée", body: "Amal • FAC-2026-inv-a" },
      { title: "Facture payée", body: "Amal • FAC-2026-inv-b" },
    ]);
  });

  it("writes nothing for a refused action and sets the language tag from the settings", async () => {
    const h = await startedOnSample();
    const writes = h.host.desktopWrites().length;
    expect(h.store.actions.deleteClient("client-1")).toEqual({ ok: false, reason: "has-linked-invoices" });
    await settle();
    expect(h.host.desktopWrites()).toHaveLength(writes);
    h.store.actions.saveSettings({ language: "darija" });
    await settle();
    expect(h.events).toContain("lang:ar");
  });

  it("runs the work that follows changes once, when scheduled, for the last document only", async () => {
    const later: Array<() => void> = [];
    const h = harness({ hostText: JSON.stringify(sampleDocument()), schedule: (run) => later.push(run) });
    h.store.start();
    while (!h.store.getSnapshot().hydrated || later.length > 0) {
      later.splice(0).forEach((run) => run());
      await settle();
    }
    const writes = h.host.desktopWrites().length;
    const costly = ["web-storage", "sync_reminder_snapshot", "write_persisted_app_state"];
    const costlyEvents = () => h.events.filter((event) => costly.includes(event));
    const before = costlyEvents().length;
    h.store.actions.saveSettings({ businessName: "Atelier 1" });
    h.store.actions.createClient({ fullName: "Badr", phone: "", city: "" });
    h.store.actions.addPayment("inv-a", { amount: 10, method: "cash" }); // the reminders change
    h.store.actions.saveSettings({ businessName: "Atelier 3" });
    await settle();
    // Nothing costly runs while the frame that shows the changes is being made.
    expect(costlyEvents()).toHaveLength(before);
    later.splice(0).forEach((run) => run());
    await settle();
    expect(costlyEvents().slice(before).sort()).toEqual([...costly].sort());
    expect(h.host.desktopWrites()).toHaveLength(writes + 1);
    expect(h.stored().settings.businessName).toBe("Atelier 3");
    expect(h.stored().clients.map((c) => c.fullName)).toContain("Badr");
    expect(h.storage.data.get(WEB_STORAGE_KEY)).toBe(h.host.text());
  });

  it("sends the reminder snapshot only when the host does not hold it already", async () => {
    const h = await startedOnSample();
    const sent = () =>
      h.host.shell.calls.filter((c) => c.cmd === "sync_reminder_snapshot").map((c) => c.args?.snapshot);
    expect(sent()).toHaveLength(1);
    h.store.actions.saveSettings({ businessName: "Atelier 1" }); // the same overdue invoices
    await settle();
    expect(sent()).toHaveLength(1);
    h.store.actions.addPayment("inv-b", { amount: 5, method: "cash" });
    await settle();
    expect(sent()).toHaveLength(2);
    expect(sent()[1]).toMatchObject({
      reminders: [{ invoiceId: "inv-a" }, { invoiceId: "inv-b", remainingAmount: 35 }],
    });
    // A snapshot the host refused is sent again with the next change.
    h.host.shell.handlers.set("sync_reminder_snapshot", () => {
      throw new Error("invalid args");
    });
    h.store.actions.addPayment("inv-b", { amount: 5, method: "cash" });
    await settle();
    h.host.shell.handlers.set("sync_reminder_snapshot", () => null);
    h.store.actions.saveSettings({ businessName: "Atelier 2" });
    await settle();
    expect(sent()).toHaveLength(4);
    expect(sent()[3]).toEqual(sent()[2]);
  });

  it("keeps going when web storage refuses the copy", async () => {
    const h = harness();
    h.storage.setItem = () => {
      throw new Error("QuotaExceededError");
    };
    await started(h);
    expect(h.host.text()).not.toBeNull();
    expect(consoleError.mock.calls.map((c: unknown[]) => c[0])).toContain("web_storage_write_error");
  });
});

describe("a phone's write and the desktop's write-back", () => {
  const withClient = (state: AppState, id: string, fullName: string) =>
    JSON.stringify({ ...state, clients: [...state.clients, { id, fullName }] });

  it("shows the phone's document, writes it back only because loading changed it, and notifies", async () => {
    const h = await startedOnSample();
    h.host.phoneWrites(withClient(h.stored(), "cli-9", "Phone"));
    await settle();
    expect(h.shown().clients.map((c) => c.fullName)).toEqual(["Amal", "Phone"]);
    expect(h.toast.success).toHaveBeenCalledWith(LIVE_SYNC_NOTICE, { description: LIVE_SYNC_DESCRIPTION });
    expect(h.stored().clients[1]).toEqual({ id: "cli-9", fullName: "Phone", phone: "", city: "", address: "" });
    // The phone's document as the server stores it (keys sorted), with a whole client: loading
    // changes nothing in it, so it is not written back.
    const writes = h.host.desktopWrites().length;
    const phoneDoc = { ...h.shown(), clients: [...h.shown().clients, client("cli-10", "Zineb")] };
    h.host.phoneWrites(sortedJson(phoneDoc));
    await settle();
    expect(h.shown()).toEqual(phoneDoc);
    expect(h.host.desktopWrites()).toHaveLength(writes);
    expect(h.status()).toBe("saved");
  });

  it("never puts an older document back over a phone's second write that landed during the write-back", async () => {
    const h = await startedOnSample();
    const held = h.host.holdNextWrite();
    h.host.phoneWrites(withClient(h.stored(), "cli-1", "First"));
    await held.arrived; // the write-back of the first document is on its way...
    h.host.phoneWrites(withClient(JSON.parse(h.host.text() ?? ""), "cli-2", "Second"), false);
    await held.release(); // ...and reaches the host after the second write
    await settle();
    expect(h.stored().clients.map((c) => c.fullName)).toEqual(["Amal", "First", "Second"]);
    expect(h.shown().clients.map((c) => c.fullName)).toEqual(["Amal", "First", "Second"]);
    expect(h.status()).toBe("saved");
  });

  it("drops a write-back not yet sent when a newer notice arrives", async () => {
    const h = await startedOnSample();
    const held = h.host.holdNextRead();
    h.host.phoneWrites(withClient(h.stored(), "cli-1", "First"));
    await held.arrived;
    h.host.phoneWrites(withClient(JSON.parse(h.host.text() ?? ""), "cli-2", "Second"));
    await held.release();
    await settle();
    const names = h.host
      .desktopWrites()
      .slice(1)
      .map((text) => (JSON.parse(text) as AppState).clients.length);
    expect(names).toEqual([3]); // one write-back, of the newer document
  });

  it("applies a desktop change made on an older document again on the phone's newer one", async () => {
    const h = await startedOnSample();
    // The phone writes; its notice has not arrived when the user adds a client.
    h.host.phoneWrites(withClient(h.stored(), "cli-9", "Phone"), false);
    const created = h.store.actions.createClient({ fullName: "Desk", phone: "", city: "" });
    await settle();
    expect(h.stored().clients.map((c) => [c.id, c.fullName])).toEqual([
      ["client-1", "Amal"],
      [created.id, "Desk"],
      ["cli-9", "Phone"],
    ]);
    expect(h.shown()).toEqual(h.stored());
    expect(h.status()).toBe("saved");
  });

  it("tells the user when a change cannot be applied to the phone's newer document", async () => {
    const h = await startedOnSample();
    const remaining = h.shown().invoices.find((i) => i.id === "inv-b")?.remainingAmount ?? 0;
    const phoneDoc = h.stored();
    const target = phoneDoc.invoices.find((i) => i.id === "inv-b");
    target?.payments.push({
      id: "pay-phone",
      invoiceId: "inv-b",
      amount: remaining,
      method: "cash",
      createdAt: "2026-03-20T09:00:00.000Z",
    });
    h.host.phoneWrites(JSON.stringify(phoneDoc), false);
    expect(h.store.actions.addPayment("inv-b", { amount: remaining, method: "cash" })).toEqual({ ok: true });
    await settle();
    expect(h.toast.error).toHaveBeenCalledWith(REFUSED_CHANGES_TITLE, expect.anything());
    expect(
      h
        .stored()
        .invoices.find((i) => i.id === "inv-b")
        ?.payments.map((p) => p.id),
    ).toEqual(["pay-phone"]);
  });

  it("runs one reload at a time and notifies at most every 1,200 ms", async () => {
    const h = await startedOnSample();
    const held = h.host.holdNextRead();
    h.host.phoneWrites(serializeAppState({ ...h.shown(), nextInvoiceNumber: 100 }));
    await held.arrived;
    for (let i = 1; i < 4; i++) h.host.phoneWrites(serializeAppState({ ...h.shown(), nextInvoiceNumber: 100 + i }));
    await held.release();
    await settle();
    const reads = h.host.shell.calls.filter((c) => c.cmd === "read_persisted_app_state").length;
    expect(reads).toBe(3); // the first load, the held read, one more for the notices during it
    expect(h.shown().nextInvoiceNumber).toBe(103);
    expect(h.toast.success).toHaveBeenCalledTimes(1);
    h.env.advance(1200);
    h.host.phoneWrites(serializeAppState({ ...h.shown(), nextInvoiceNumber: 104 }));
    await settle();
    expect(h.toast.success).toHaveBeenCalledTimes(2);
  });

  it("stops following the host when stopped; a read under way changes nothing", async () => {
    const h = loadedSample();
    const stop = await started(h);
    const held = h.host.holdNextRead();
    h.host.phoneWrites(serializeAppState({ ...sampleDocument(), nextInvoiceNumber: 50 }));
    await held.arrived;
    stop();
    expect(h.host.shell.listenerCount("desktop-app-state-changed")).toBe(0);
    await held.release();
    expect(h.shown().nextInvoiceNumber).toBe(3);
  });

  it("survives a start, stop and start again (as React's strict mode does)", async () => {
    const h = loadedSample();
    const stop = h.store.start();
    stop();
    await started(h);
    expect(h.store.getSnapshot().hydrated).toBe(true);
    expect(h.host.shell.listenerCount("desktop-app-state-changed")).toBe(1);
    expect(h.closeHandlers).toHaveLength(1);
  });
});

describe("a write the host does not take", () => {
  it("keeps the change unsaved with a French reason, retries with growing delays, and says saved only once taken", async () => {
    const h = await startedOnSample();
    h.host.failWrites("database is locked", "busy");
    let saidSaved = false;
    h.store.actions.saveSettings({ businessName: "Atelier" });
    void h.store.whenSaved().then(() => (saidSaved = true));
    await settle();
    expect(h.store.getSnapshot().persistence).toMatchObject({
      status: "failed",
      reason: "la base de données est occupée par un autre programme",
    });
    for (let attempt = 0; attempt < 3; attempt++) await h.clock.fire();
    expect(h.clock.delays).toEqual(RETRY_DELAYS_MS.slice(0, 4));
    expect(h.status()).toBe("failed");
    expect(saidSaved).toBe(false);
    expect(JSON.parse(h.storage.data.get(WEB_COPY_SYNC_KEY) ?? "").saved).toBe(false);
    expect(JSON.parse(h.storage.data.get(WEB_STORAGE_KEY) ?? "").settings.businessName).toBe("Atelier");

    h.host.failWrites(null);
    await h.clock.fire();
    expect(h.stored().settings.businessName).toBe("Atelier");
    expect(h.status()).toBe("saved");
    expect(saidSaved).toBe(true);
    expect(JSON.parse(h.storage.data.get(WEB_COPY_SYNC_KEY) ?? "")).toMatchObject({
      revision: h.host.revision(),
      saved: true,
      changes: [],
    });
    // Once taken, the delays start again from the first.
    h.host.failWrites("database or disk is full", "disk_full");
    h.store.actions.saveSettings({ businessName: "Atelier 2" });
    await settle();
    expect(h.clock.delays.at(-1)).toBe(RETRY_DELAYS_MS[0]);
    expect(h.store.getSnapshot().persistence).toMatchObject({ reason: "le disque est plein" });
  });

  it("at closing, tries a waiting write at once and settles when it is answered", async () => {
    const h = await startedOnSample();
    h.host.failWrites("database is locked", "busy");
    h.store.actions.saveSettings({ businessName: "Avant fermeture" });
    await settle();
    expect(h.clock.pending()).toBe(1);
    h.host.failWrites(null);
    const held = h.host.holdNextWrite();
    let closed = false;
    const closing = h.closeHandlers[0]?.().then(() => (closed = true));
    await held.arrived;
    expect(closed).toBe(false);
    await held.release();
    await closing;
    expect(h.stored().settings.businessName).toBe("Avant fermeture");
  });
});

describe("what a previous session left in web storage", () => {
  const stored = () => JSON.stringify(sampleDocument());
  const changedCopy = () => serializeAppState({ ...sampleDocument(), nextInvoiceNumber: 77 });
  const names = (state: AppState) => state.clients.map((c) => c.fullName);

  /** A first session that ends with changes the host did not take; the second one starts on its storage. */
  async function endedUnsaved(change: (h: Harness) => void, options: HarnessOptions = {}) {
    const data = new Map<string, string>();
    const first = harness({ hostText: stored(), data, ...options });
    const stop = await started(first);
    first.host.failWrites("database is locked", "busy");
    change(first);
    await settle();
    stop();
    first.host.failWrites(null);
    return {
      first,
      data,
      next: () => harness({ ...options, hostText: undefined, host: first.host, data, idTag: "later" }),
    };
  }

  it("puts a copy back only when its text is the one its description names", async () => {
    const copy = changedCopy();
    const cases: Array<{ copySync?: object; number: number; recovery: string | null }> = [
      { copySync: { revision: "r1", saved: false, hash: textHash(copy), changes: null }, number: 77, recovery: null },
      {
        copySync: { revision: "r0", saved: false, hash: textHash(copy), changes: null },
        number: 3,
        recovery: "document",
      },
      // An older copy that a failed write left behind its newer description.
      {
        copySync: { revision: "r1", saved: false, hash: textHash(stored()), changes: null },
        number: 3,
        recovery: null,
      },
      {
        copySync: { revision: "r0", saved: false, hash: textHash(stored()), changes: null },
        number: 3,
        recovery: null,
      },
      { copySync: { revision: "r1", saved: false, hash: null, changes: null }, number: 3, recovery: null },
      // A description without a hash (an older version's) cannot vouch for its copy.
      { copySync: { revision: "r1", saved: false }, number: 3, recovery: null },
      { copySync: { revision: "r1", saved: true, hash: textHash(copy), changes: [] }, number: 3, recovery: null },
      { copySync: undefined, number: 3, recovery: null },
    ];
    for (const { copySync, number, recovery } of cases) {
      const h = harness({ hostText: stored(), webCopy: copy, copySync });
      await started(h);
      expect([h.stored().nextInvoiceNumber, h.store.getSnapshot().recovery], JSON.stringify(copySync)).toEqual([
        number,
        recovery,
      ]);
      expect(h.toast.success.mock.calls.some(([title]) => title === RECOVERED_TITLE)).toBe(number === 77);
    }
  });

  it("once the document outgrew web storage, brings back the unsaved change, never the older copy", async () => {
    const limit = stored().length * 4;
    const { first, data, next } = await endedUnsaved(
      (h) => {
        h.host.failWrites(null);
        // A phone's document too large for web storage: the copy of the small one is dropped.
        const many = Array.from({ length: 120 }, (_, i) => client(`cli-${i}`, `Client téléphone ${i} `.repeat(4)));
        h.host.phoneWrites(serializeAppState({ ...h.stored(), clients: [...h.stored().clients, ...many] }));
        h.host.failWrites("database is locked", "busy");
        h.store.actions.createClient({ fullName: "Pas encore enregistré", phone: "", city: "" });
      },
      { storageLimit: limit },
    );
    expect(first.store.getSnapshot().persistence).toMatchObject({ status: "failed", keptOnComputer: true });
    expect(data.has(WEB_STORAGE_KEY)).toBe(false);
    const storedBefore = first.stored();
    expect(storedBefore.clients).toHaveLength(121);

    const second = next();
    await started(second);
    expect(names(second.stored()).sort()).toEqual([...names(storedBefore), "Pas encore enregistré"].sort());
    expect(second.toast.success).toHaveBeenCalledWith(RECOVERED_TITLE, expect.anything());
  });

  it("says when web storage keeps nothing of the changes not saved", async () => {
    const h = await startedOnSample();
    h.storage.setItem = () => {
      throw new Error("QuotaExceededError");
    };
    h.host.failWrites("database is locked", "busy");
    h.store.actions.saveSettings({ businessName: "Atelier" });
    await settle();
    const persistence = h.store.getSnapshot().persistence;
    expect(persistence).toMatchObject({ status: "failed", keptOnComputer: false });
    expect(noticeText(persistence)?.detail).toContain("cet ordinateur n'a pas pu en garder de copie");
    expect([...h.storage.data.keys()]).toEqual([]);
  });

  it("after another writer's save, restoring applies the unsaved changes to its document; discarding drops them", async () => {
    for (const restore of [true, false]) {
      const { first, next } = await endedUnsaved((h) => {
        h.store.actions.createClient({ fullName: "Bureau", phone: "", city: "" });
        expect(h.store.actions.addPayment("inv-b", { amount: 10, method: "cash" })).toEqual({ ok: true });
      });
      const phone = first.stored();
      first.host.phoneWrites(
        serializeAppState({ ...phone, clients: [...phone.clients, client("cli-9", "Téléphone")] }),
      );
      const second = next();
      await started(second);
      expect(second.store.getSnapshot().recovery).toBe("changes");
      if (restore) second.store.restoreUnsavedCopy();
      else second.store.discardUnsavedCopy();
      await settle();
      expect(second.store.getSnapshot().recovery).toBeNull();
      expect(names(second.stored())).toEqual(restore ? ["Amal", "Bureau", "Téléphone"] : ["Amal", "Téléphone"]);
      const payments = second.stored().invoices.find((i) => i.id === "inv-b")?.payments ?? [];
      expect(payments.map((p) => p.id)).toEqual(restore ? ["pay-1-made"] : []);
      expect(JSON.parse(second.storage.data.get(WEB_COPY_SYNC_KEY) ?? "")).toMatchObject({ saved: true, changes: [] });
    }
  });

  it("offers unsaved changes again at every start until the user chooses, keeping them meanwhile", async () => {
    for (const restore of [true, false]) {
      const { first, data, next } = await endedUnsaved((h) => {
        h.store.actions.createClient({ fullName: "Bureau", phone: "", city: "" });
        expect(h.store.actions.addPayment("inv-b", { amount: 10, method: "cash" })).toEqual({ ok: true });
      });
      const phone = first.stored();
      first.host.phoneWrites(
        serializeAppState({ ...phone, clients: [...phone.clients, client("cli-9", "Téléphone")] }),
      );
      // Two starts closed without an answer, the second one saving a change of its own.
      const unanswered = next();
      const stopUnanswered = await started(unanswered);
      expect(unanswered.store.getSnapshot().recovery).toBe("changes");
      stopUnanswered();
      const busy = harness({ host: first.host, data, idTag: "busy" });
      const stopBusy = await started(busy);
      expect(busy.store.getSnapshot().recovery).toBe("changes");
      busy.store.actions.createClient({ fullName: "Entre-temps", phone: "", city: "" });
      await settle();
      expect(busy.status()).toBe("saved");
      expect(names(busy.stored()).sort()).toEqual(["Amal", "Entre-temps", "Téléphone"]);
      expect(JSON.parse(data.get(WEB_COPY_SYNC_KEY) ?? "").offer.changes).toHaveLength(2);
      stopBusy();

      const answering = harness({ host: first.host, data, idTag: "later" });
      await started(answering);
      expect(answering.store.getSnapshot().recovery).toBe("changes");
      if (restore) answering.store.restoreUnsavedCopy();
      else answering.store.discardUnsavedCopy();
      await settle();
      expect(names(answering.stored()).sort()).toEqual(
        restore ? ["Amal", "Bureau", "Entre-temps", "Téléphone"] : ["Amal", "Entre-temps", "Téléphone"],
      );
      const payments = answering.stored().invoices.find((i) => i.id === "inv-b")?.payments ?? [];
      expect(payments.map((p) => p.id)).toEqual(restore ? ["pay-1-made"] : []);
      expect(JSON.parse(data.get(WEB_COPY_SYNC_KEY) ?? "")).toMatchObject({ saved: true, changes: [], offer: null });

      // Answered: the next start offers nothing.
      const after = harness({ host: first.host, data, idTag: "after" });
      await started(after);
      expect(after.store.getSnapshot().recovery).toBeNull();
      expect(names(after.stored())).toEqual(names(answering.stored()));
    }
  });

  it("keeps an offered copy in its place until the user chooses, then writes the document shown", async () => {
    const copy = changedCopy();
    const copySync = { revision: "r0", saved: false, hash: textHash(copy), changes: null };
    const first = harness({ hostText: stored(), webCopy: copy, copySync });
    const stop = await started(first);
    expect(first.store.getSnapshot().recovery).toBe("document");
    first.store.actions.createClient({ fullName: "Entre-temps", phone: "", city: "" });
    await first.store.flush();
    expect(first.status()).toBe("saved");
    // The copy offered back is not written over by the document shown.
    expect(first.storage.data.get(WEB_STORAGE_KEY)).toBe(copy);
    stop();

    const second = harness({ host: first.host, data: first.storage.data, idTag: "later" });
    await started(second);
    expect(second.store.getSnapshot().recovery).toBe("document");
    expect(names(second.stored())).toEqual(["Amal", "Entre-temps"]);
    second.store.restoreUnsavedCopy();
    await second.store.flush();
    expect(second.stored().nextInvoiceNumber).toBe(77);
    expect(second.storage.data.get(WEB_STORAGE_KEY)).toBe(second.host.text());
    expect(JSON.parse(second.storage.data.get(WEB_COPY_SYNC_KEY) ?? "")).toMatchObject({ saved: true, offer: null });
  });

  it("puts an offered copy back in its place when the document shown was written over it before the offer", async () => {
    const copy = changedCopy();
    const copySync = { revision: "r0", saved: false, hash: textHash(copy), changes: null };
    const first = harness({ hostText: stored(), webCopy: copy, copySync });
    first.host.failReads("database is locked", "busy");
    const stop = await started(first);
    // Shown from the copy while the stored document cannot be read; a change writes the copy anew.
    first.store.actions.createClient({ fullName: "Pendant", phone: "", city: "" });
    await first.store.flush();
    expect(first.storage.data.get(WEB_STORAGE_KEY)).not.toBe(copy);
    first.host.failReads(null);
    await first.clock.fire();
    expect(first.store.getSnapshot().recovery).toBe("document");
    expect(first.storage.data.get(WEB_STORAGE_KEY)).toBe(copy);
    stop();

    const second = harness({ host: first.host, data: first.storage.data, idTag: "later" });
    await started(second);
    expect(second.store.getSnapshot().recovery).toBe("document");
    expect(names(second.stored())).toEqual(["Amal", "Pendant"]);
  });

  it("never applies twice a change the host took before its description could say so", async () => {
    const h = await startedOnSample();
    const held = h.host.holdNextWrite();
    const created = h.store.actions.createInvoice({ clientId: "client-1", issueDate: "2026-03-20", lineItems: [] });
    await held.arrived;
    const leftByCrash = new Map(h.storage.data); // the window ends as the host stores the invoice
    await held.release();
    h.host.phoneWrites(serializeAppState({ ...h.stored(), nextInvoiceNumber: 50 }), false);

    const second = harness({ host: h.host, data: leftByCrash, idTag: "later" });
    await started(second);
    expect(second.store.getSnapshot().recovery).toBe("changes");
    second.store.restoreUnsavedCopy();
    await settle();
    expect(second.stored().invoices.filter((i) => i.id === created.id)).toHaveLength(1);
    expect(second.stored().nextInvoiceNumber).toBe(50);
  });
});

describe("a stored document that cannot be read or loaded", () => {
  it("keeps reading after a failed read, holds every write meanwhile, then applies this session's changes", async () => {
    const h = harness({ hostText: JSON.stringify(sampleDocument()), webCopy: serializeAppState(documentWith({})) });
    h.host.failReads("database is locked", "busy");
    await started(h);
    // The copy has no description that names it: it is not shown, and the notice does not claim it.
    const persistence = h.store.getSnapshot().persistence;
    expect(persistence).toMatchObject({ status: "blocked", cause: "read-failed", shownFromCopy: false });
    expect(noticeText(persistence)?.detail).toContain("aucune copie n'était gardée sur cet ordinateur");
    const created = h.store.actions.createClient({ fullName: "Pendant", phone: "", city: "" });
    let saidSaved = false;
    void h.store.whenSaved().then(() => (saidSaved = true));
    await h.clock.fire();
    await h.clock.fire();
    expect(h.clock.delays).toEqual(RETRY_DELAYS_MS.slice(0, 3));
    expect(h.host.desktopWrites()).toEqual([]);
    expect(h.status()).toBe("blocked");
    expect(saidSaved).toBe(false);

    h.host.failReads(null);
    await h.clock.fire();
    expect(h.stored().clients.map((c) => c.id)).toEqual(["client-1", created.id]);
    expect(h.stored().invoices).toHaveLength(2);
    expect(h.status()).toBe("saved");
    expect(saidSaved).toBe(true);
  });

  it("never writes over a stored document it cannot load, until the user says so", async () => {
    const unreadable = "{not json";
    const copy = serializeAppState(sampleDocument());
    const copySync = { revision: "r0", saved: true, hash: textHash(copy), changes: [] };
    const h = harness({ hostText: unreadable, webCopy: copy, copySync });
    await started(h);
    const persistence = h.store.getSnapshot().persistence;
    expect(persistence).toMatchObject({ status: "blocked", cause: "unreadable", shownFromCopy: true });
    expect(noticeText(persistence)?.detail).toMatch(/^Les données affichées viennent de la copie/);
    expect(h.shown().invoices).toHaveLength(2);
    h.store.actions.saveSettings({ businessName: "Changé" });
    await h.clock.fire();
    expect(h.host.text()).toBe(unreadable);
    expect(h.status()).toBe("blocked");
    h.store.replaceStoredDocument();
    await settle();
    expect(h.stored().settings.businessName).toBe("Changé");
    expect(h.status()).toBe("saved");
  });

  it("tells the user a phone's document could not be read, keeps it, and follows the next good one", async () => {
    const h = await startedOnSample();
    h.host.phoneWrites('{"invoices":{}}');
    await settle();
    expect(h.store.getSnapshot().persistence).toMatchObject({ status: "blocked", cause: "unreadable-phone" });
    const created = h.store.actions.createClient({ fullName: "Ici", phone: "", city: "" });
    await settle();
    expect(h.host.text()).toBe('{"invoices":{}}');
    expect(h.shown().invoices).toHaveLength(2);

    h.host.phoneWrites(serializeAppState({ ...sampleDocument(), nextInvoiceNumber: 9 }));
    await settle();
    expect(h.status()).toBe("saved");
    expect(h.stored().nextInvoiceNumber).toBe(9);
    expect(h.stored().clients.map((c) => c.id)).toContain(created.id);
  });
});
