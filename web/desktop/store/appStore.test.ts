import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  createAppStore,
  LIVE_SYNC_DESCRIPTION,
  LIVE_SYNC_NOTICE,
  UNREADABLE_DOCUMENT_TITLE,
  type AppStore,
} from "./appStore";
import { hostBridge } from "./bridge";
import { createDefaultAppState } from "./defaults";
import { createFakeShell, type FakeShell } from "./fakeShell";
import { WEB_STORAGE_KEY, serializeAppState, type StorageLike } from "./persistence";
import { client, createTestEnv, documentWith, invoice, line, type TestEnv } from "./testSupport";
import type { AppState } from "./types";

// Lets every pending promise and queued microtask run.
const settle = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

interface Harness {
  shell: FakeShell;
  store: AppStore;
  env: TestEnv;
  events: string[];
  storage: StorageLike & { data: Map<string, string> };
  toast: { success: ReturnType<typeof vi.fn>; error: ReturnType<typeof vi.fn> };
  sleeps: number[];
  stored: () => string | null;
  writes: () => string[];
}

function harness(options: { hostText?: string | null; webCopy?: string; inShell?: boolean } = {}): Harness {
  const events: string[] = [];
  let hostText = options.hostText ?? null;
  const shell = createFakeShell({
    read_persisted_app_state: () => hostText,
    write_persisted_app_state: (args) => {
      hostText = args?.appStateJson as string;
      return null;
    },
    sync_reminder_snapshot: () => null,
    send_native_notification: () => null,
  });
  const originalInvoke = shell.invoke.bind(shell);
  let revision = 0;
  shell.invoke = async (cmd, args) => {
    events.push(cmd);
    const reply = await originalInvoke(cmd, args);
    // The handlers answer the stored text; the host answers it with its revision.
    if (cmd === "read_persisted_app_state") return { text: reply, revision: `r${revision}` };
    if (cmd === "write_persisted_app_state") return { saved: true, revision: `r${++revision}` };
    return reply;
  };
  if (options.inShell !== false) vi.stubGlobal("window", { __QUORIX_SHELL__: shell });
  const data = new Map<string, string>();
  if (options.webCopy !== undefined) data.set(WEB_STORAGE_KEY, options.webCopy);
  const storage = {
    data,
    getItem: (key: string) => data.get(key) ?? null,
    setItem: (key: string, value: string) => {
      events.push("web-storage");
      data.set(key, value);
    },
  };
  const env = createTestEnv(new Date(2026, 2, 20, 12, 0));
  const toast = { success: vi.fn(), error: vi.fn() };
  const sleeps: number[] = [];
  const store = createAppStore({
    bridge: hostBridge,
    storage,
    env,
    toast,
    setLanguageTag: (tag) => events.push(`lang:${tag}`),
    sleep: async (ms) => {
      sleeps.push(ms);
    },
  });
  return {
    shell,
    store,
    env,
    events,
    storage,
    toast,
    sleeps,
    stored: () => hostText,
    writes: () =>
      shell.calls.filter((c) => c.cmd === "write_persisted_app_state").map((c) => c.args?.appStateJson as string),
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

describe("loading and saving", () => {
  it("shows the defaults when nothing is stored and writes them at once, in the save order", async () => {
    const h = harness();
    expect(h.store.getSnapshot().hydrated).toBe(false);
    await started(h);
    expect(h.store.getSnapshot()).toEqual({ hydrated: true, state: createDefaultAppState() });
    expect(h.events).toEqual([
      "read_persisted_app_state",
      "web-storage",
      "write_persisted_app_state",
      "sync_reminder_snapshot",
      "lang:fr",
    ]);
    expect(h.stored()).toBe(serializeAppState(createDefaultAppState()));
    expect(h.storage.data.get(WEB_STORAGE_KEY)).toBe(h.stored());
  });

  it("loads the host's document with the load rules and writes it back", async () => {
    const h = harness({ hostText: JSON.stringify(sampleDocument()), webCopy: "{}" });
    await started(h);
    const { state } = h.store.getSnapshot();
    expect(state.invoices.map((i) => [i.id, i.total])).toEqual([
      ["inv-b", 40],
      ["inv-a", 100],
    ]);
    expect(JSON.parse(h.stored() ?? "").invoices[1].total).toBe(100);
    const snapshot = h.shell.calls.find((c) => c.cmd === "sync_reminder_snapshot")?.args?.snapshot;
    expect(snapshot).toMatchObject({ reminderDays: 7, reminders: [{ invoiceId: "inv-b", overdueDays: 18 }, { invoiceId: "inv-a", overdueDays: 19 }].reverse() });
  });

  it("falls back to the web-storage copy when the host has nothing", async () => {
    const copy = serializeAppState({ ...createDefaultAppState(), nextInvoiceNumber: 12 });
    const h = harness({ webCopy: copy });
    await started(h);
    expect(h.store.getSnapshot().state.nextInvoiceNumber).toBe(12);
    expect(h.stored()).toBe(copy);
  });

  it("uses web storage only outside the shell", async () => {
    const h = harness({ inShell: false, webCopy: serializeAppState(sampleDocument()) });
    await started(h);
    expect(h.store.getSnapshot().state.invoices).toHaveLength(2);
    expect(h.shell.calls).toEqual([]);
    expect(h.events).toEqual(["web-storage", "lang:fr"]);
  });

  it("writes once for several actions in one handler, each seeing the previous document", async () => {
    const h = harness({ hostText: JSON.stringify(sampleDocument()) });
    await started(h);
    const before = h.writes().length;
    const { actions } = h.store;
    const first = actions.createInvoice({ clientId: "client-1", issueDate: "2026-03-20", lineItems: [] });
    const second = actions.createInvoice({ clientId: "client-1", issueDate: "2026-03-20", lineItems: [] });
    const paid = ["inv-a", "inv-b"].map((id) =>
      actions.addPayment(id, { amount: h.store.getSnapshot().state.invoices.find((i) => i.id === id)?.remainingAmount ?? 0, method: "cash" }),
    );
    expect([first.invoiceNumber, second.invoiceNumber]).toEqual(["FAC-2026-0003", "FAC-2026-0004"]);
    expect(paid).toEqual([{ ok: true }, { ok: true }]);
    await settle();
    expect(h.writes().length - before).toBe(1);
    const written = JSON.parse(h.stored() ?? "") as AppState;
    expect(written.nextInvoiceNumber).toBe(5);
    expect(written.invoices.filter((i) => i.paymentStatus === "paid" && i.paidAmount > 0)).toHaveLength(2);
    const notices = h.shell.calls.filter((c) => c.cmd === "send_native_notification").map((c) => c.args);
    expect(notices).toEqual([
      { title: "Facture payée", body: "Amal • FAC-2026-inv-a" },
      { title: "Facture payée", body: "Amal • FAC-2026-inv-b" },
    ]);
  });

  it("writes nothing for a refused action and sets the language tag from the settings", async () => {
    const h = harness({ hostText: JSON.stringify(sampleDocument()) });
    await started(h);
    const writes = h.writes().length;
    expect(h.store.actions.deleteClient("client-1")).toEqual({ ok: false, reason: "has-linked-invoices" });
    await settle();
    expect(h.writes()).toHaveLength(writes);
    h.store.actions.saveSettings({ language: "darija" });
    await settle();
    expect(h.events.at(-1)).toBe("lang:ar");
  });

  it("keeps going when web storage refuses the copy", async () => {
    const h = harness();
    h.storage.setItem = () => {
      throw new Error("QuotaExceededError");
    };
    await started(h);
    expect(h.stored()).not.toBeNull();
    expect(consoleError.mock.calls.map((c: unknown[]) => c[0])).toContain("web_storage_write_error");
  });
});

describe("a stored document that cannot be read", () => {
  it("retries for about two seconds, then shows the fallback without overwriting the host", async () => {
    const unreadable = "{not json";
    const h = harness({ hostText: unreadable, webCopy: serializeAppState(sampleDocument()) });
    await started(h);
    expect(h.sleeps.reduce((a, b) => a + b, 0)).toBeGreaterThanOrEqual(1500);
    expect(h.sleeps.reduce((a, b) => a + b, 0)).toBeLessThanOrEqual(2500);
    expect(h.store.getSnapshot().state.invoices).toHaveLength(2);
    expect(h.toast.error).toHaveBeenCalledWith(UNREADABLE_DOCUMENT_TITLE, expect.anything());
    h.store.actions.saveSettings({ businessName: "Changé" });
    await settle();
    expect(h.writes()).toEqual([]);
    expect(h.stored()).toBe(unreadable);
    expect(JSON.parse(h.storage.data.get(WEB_STORAGE_KEY) ?? "").settings.businessName).toBe("Changé");
    expect(h.shell.calls.some((c) => c.cmd === "sync_reminder_snapshot")).toBe(true);
  });

  it("does the same when the read itself keeps failing, and resumes host writes after a good read", async () => {
    const h = harness({ hostText: JSON.stringify(sampleDocument()) });
    h.shell.handlers.set("read_persisted_app_state", () => {
      throw new Error("database is locked");
    });
    await started(h);
    expect(h.store.getSnapshot().state).toEqual(createDefaultAppState());
    expect(h.writes()).toEqual([]);
    // The phone writes; this time the read works.
    h.shell.handlers.set("read_persisted_app_state", () => h.stored());
    h.shell.emit("desktop-app-state-changed", { source: "lan_put", at: 1 });
    await settle();
    expect(h.store.getSnapshot().state.invoices).toHaveLength(2);
    expect(h.writes()).toHaveLength(1);
  });

  it("uses the host's document when a retry succeeds", async () => {
    const h = harness({ hostText: JSON.stringify(sampleDocument()) });
    let attempts = 0;
    h.shell.handlers.set("read_persisted_app_state", () => {
      attempts += 1;
      if (attempts < 3) throw new Error("database is locked");
      return h.stored();
    });
    await started(h);
    expect(attempts).toBe(3);
    expect(h.store.getSnapshot().state.invoices).toHaveLength(2);
    expect(h.toast.error).not.toHaveBeenCalled();
    expect(h.writes()).toHaveLength(1);
  });
});

describe("live reload after a phone's write", () => {
  function phoneWrites(h: Harness, change: (state: AppState) => AppState) {
    const current = JSON.parse(h.stored() ?? "null") as AppState;
    h.shell.handlers.set("write_persisted_app_state", (args) => {
      stored = args?.appStateJson as string;
      return null;
    });
    let stored = JSON.stringify(change(current));
    h.shell.handlers.set("read_persisted_app_state", () => stored);
  }
  const lanPut = (h: Harness) => h.shell.emit("desktop-app-state-changed", { source: "lan_put", at: Date.now() });

  it("ignores other sources and unchanged documents", async () => {
    const h = harness({ hostText: JSON.stringify(sampleDocument()) });
    await started(h);
    const reads = () => h.shell.calls.filter((c) => c.cmd === "read_persisted_app_state").length;
    const before = reads();
    h.shell.emit("desktop-app-state-changed", { source: "desktop_save", at: 1 });
    await settle();
    expect(reads()).toBe(before);
    lanPut(h);
    await settle();
    expect(reads()).toBe(before + 1);
    expect(h.toast.success).not.toHaveBeenCalled();
  });

  it("shows the phone's document, writes it back with the load rules and notifies", async () => {
    const h = harness({ hostText: JSON.stringify(sampleDocument()) });
    await started(h);
    phoneWrites(h, (s) => ({ ...s, clients: [...s.clients, { id: "cli-9", fullName: "Phone" } as never] }));
    lanPut(h);
    await settle();
    expect(h.store.getSnapshot().state.clients.map((c) => c.fullName)).toEqual(["Amal", "Phone"]);
    expect(h.toast.success).toHaveBeenCalledWith(LIVE_SYNC_NOTICE, { description: LIVE_SYNC_DESCRIPTION });
    const last = JSON.parse(h.writes().at(-1) ?? "") as AppState;
    expect(last.clients[1]).toEqual({ id: "cli-9", fullName: "Phone", phone: "", city: "", address: "" });
  });

  it("runs one reload at a time with exactly one re-run, and notifies at most every 1,200 ms", async () => {
    const h = harness({ hostText: JSON.stringify(sampleDocument()) });
    await started(h);
    let counter = 100;
    const gates: Array<ReturnType<typeof deferred<void>>> = [];
    let reads = 0;
    h.shell.handlers.set("read_persisted_app_state", async () => {
      reads += 1;
      const gate = deferred<void>();
      gates.push(gate);
      await gate.promise;
      counter += 1;
      return JSON.stringify({ ...sampleDocument(), nextInvoiceNumber: counter });
    });
    lanPut(h);
    lanPut(h);
    lanPut(h);
    lanPut(h);
    await settle();
    expect(reads).toBe(1);
    gates[0]?.resolve();
    await settle();
    expect(reads).toBe(2);
    h.env.advance(500);
    gates[1]?.resolve();
    await settle();
    expect(reads).toBe(2);
    expect(h.store.getSnapshot().state.nextInvoiceNumber).toBe(102);
    expect(h.toast.success).toHaveBeenCalledTimes(1);
    h.env.advance(1200);
    lanPut(h);
    await settle();
    gates[2]?.resolve();
    await settle();
    expect(h.store.getSnapshot().state.nextInvoiceNumber).toBe(103);
    expect(h.toast.success).toHaveBeenCalledTimes(2);
  });

  it("keeps the shown document when the phone's document cannot be read", async () => {
    const h = harness({ hostText: JSON.stringify(sampleDocument()) });
    await started(h);
    const writes = h.writes().length;
    h.shell.handlers.set("read_persisted_app_state", () => '{"invoices":{}}');
    lanPut(h);
    await settle();
    expect(h.store.getSnapshot().state.invoices).toHaveLength(2);
    expect(h.writes()).toHaveLength(writes);
    expect(consoleError.mock.calls.map((c: unknown[]) => c[0])).toContain("desktop_live_sync_reload_error");
  });

  it("stops following the host when stopped; a reload under way changes nothing", async () => {
    const h = harness({ hostText: JSON.stringify(sampleDocument()) });
    const stop = await started(h);
    const gate = deferred<void>();
    h.shell.handlers.set("read_persisted_app_state", async () => {
      await gate.promise;
      return JSON.stringify({ ...sampleDocument(), nextInvoiceNumber: 50 });
    });
    lanPut(h);
    await settle();
    stop();
    expect(h.shell.listenerCount("desktop-app-state-changed")).toBe(0);
    gate.resolve();
    await settle();
    expect(h.store.getSnapshot().state.nextInvoiceNumber).toBe(3);
  });

  it("survives a start, stop and start again (as React's strict mode does)", async () => {
    const h = harness({ hostText: JSON.stringify(sampleDocument()) });
    const stop = h.store.start();
    stop();
    await started(h);
    expect(h.store.getSnapshot().hydrated).toBe(true);
    expect(h.shell.listenerCount("desktop-app-state-changed")).toBe(1);
  });
});
