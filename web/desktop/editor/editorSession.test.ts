import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createMemoryStore, type MemoryStore } from "../store/memoryStore";
import { client, documentWith, invoice, line } from "../store/document/testSupport";
import type { AppState, Invoice } from "../store/document/types";
import { DRAFT_STORAGE_KEY, type DraftStorage } from "./draft";
import { AUTOSAVE_DELAY_MS, openEditorSession, type EditorSession } from "./editorSession";

function memoryStorage(): DraftStorage & { data: Map<string, string>; draft(): Record<string, unknown> | null } {
  const data = new Map<string, string>();
  return {
    data,
    getItem: (key) => data.get(key) ?? null,
    setItem: (key, value) => void data.set(key, value),
    removeItem: (key) => void data.delete(key),
    draft: () => JSON.parse(data.get(DRAFT_STORAGE_KEY) ?? "null"),
  };
}

interface Harness {
  memory: MemoryStore;
  storage: ReturnType<typeof memoryStorage>;
  doc(): AppState;
  open(routeInvoiceId?: string): EditorSession;
  creates(): number;
  updates(): number;
}

const amal = client("client-1", "Amal Berrada", { phone: "0612345678" });
const omar = client("client-2", "Omar Alaoui", { phone: "0700000000" });

async function harness(initial: AppState = documentWith({ clients: [amal, omar] })): Promise<Harness> {
  const memory = createMemoryStore(initial);
  memory.store.start();
  await memory.store.ready();
  const storage = memoryStorage();
  const { actions } = memory.store;
  const calls = { create: 0, update: 0 };
  let rowIds = 0;
  const doc = () => memory.store.getSnapshot().state;
  return {
    memory,
    storage,
    doc,
    creates: () => calls.create,
    updates: () => calls.update,
    open(routeInvoiceId) {
      const session = openEditorSession(
        {
          getDocument: doc,
          createInvoice: (input, revision) => (calls.create++, actions.createInvoice(input, revision)),
          updateInvoice: (id, input, revision) => (calls.update++, actions.updateInvoice(id, input, revision)),
          storage,
          today: () => "2026-03-05",
          newRowId: () => `l-${++rowIds}`,
        },
        routeInvoiceId,
      );
      if (!session) throw new Error("no session");
      return session;
    },
  };
}

/** Fills a new invoice: a client and one ready line. */
function fill(session: EditorSession, price = "2*150+40") {
  session.pickClient(amal);
  const rowId = session.getSnapshot().rows[0]!.id;
  session.setRowDescription(rowId, "Pose porte");
  session.setRowAmountText(rowId, price);
  return rowId;
}

const stored = (h: Harness, id: string) => h.doc().invoices.find((inv) => inv.id === id);

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("autosave of a new invoice", () => {
  it("creates once after 900 ms of quiet, then updates; each change restarts the wait", async () => {
    const h = await harness();
    const session = h.open();
    const rowId = fill(session);
    vi.advanceTimersByTime(AUTOSAVE_DELAY_MS - 1);
    session.setRowAmountText(rowId, "2*150+41");
    vi.advanceTimersByTime(AUTOSAVE_DELAY_MS - 1);
    expect(h.creates()).toBe(0);
    vi.advanceTimersByTime(1);
    expect(h.creates()).toBe(1);

    const { savedInvoiceId, saveStatus } = session.getSnapshot();
    expect(saveStatus).toBe("saved");
    expect(stored(h, savedInvoiceId!)).toMatchObject({
      invoiceNumber: "FAC-2026-0001",
      total: 341,
      clientId: "client-1",
    });
    expect(h.storage.draft()?.savedInvoiceId).toBe(savedInvoiceId);

    for (const text of ["1", "10", "100"]) {
      session.setRowAmountText(rowId, text);
      vi.advanceTimersByTime(300);
    }
    vi.advanceTimersByTime(AUTOSAVE_DELAY_MS);
    expect([h.creates(), h.updates()]).toEqual([1, 1]);
    expect(stored(h, savedInvoiceId!)?.lineItems).toMatchObject([
      { description: "Pose porte", priceExpression: "100", price: 100 },
    ]);
    expect(h.doc().nextInvoiceNumber).toBe(2);
  });

  it("saves nothing without a client, without a ready row, or without a real issue date", async () => {
    const h = await harness();
    const session = h.open();
    const rowId = fill(session);
    session.clearClient();
    vi.advanceTimersByTime(AUTOSAVE_DELAY_MS * 2);
    session.pickClient(amal);
    session.setRowDescription(rowId, "");
    vi.advanceTimersByTime(AUTOSAVE_DELAY_MS * 2);
    session.setRowDescription(rowId, "Pose");
    session.setIssueDate("");
    vi.advanceTimersByTime(AUTOSAVE_DELAY_MS * 2);
    expect(h.creates()).toBe(0);
    expect(session.getSnapshot().saveStatus).toBe("idle");
    session.setIssueDate("2026-04-01");
    vi.advanceTimersByTime(AUTOSAVE_DELAY_MS);
    expect(stored(h, session.getSnapshot().savedInvoiceId!)?.invoiceNumber).toBe("FAC-2026-0001");
  });

  it("keeps the stored lines when every row is emptied, and shows idle once the client is cleared", async () => {
    const h = await harness();
    const session = h.open();
    const rowId = fill(session, "80");
    vi.advanceTimersByTime(AUTOSAVE_DELAY_MS);
    const id = session.getSnapshot().savedInvoiceId!;
    session.removeRow(rowId);
    vi.advanceTimersByTime(AUTOSAVE_DELAY_MS);
    expect(stored(h, id)?.total).toBe(80);
    session.clearClient();
    expect(session.getSnapshot()).toMatchObject({ saveStatus: "idle", clientQuery: "", whatsappQuery: "" });
    expect(h.updates()).toBe(0);
  });

  it("saves only ready rows: no negative, undescribed or invalid amount reaches the invoice", async () => {
    const h = await harness();
    const session = h.open();
    fill(session, "80");
    for (const [description, amount] of [
      ["Remise", "-10"],
      ["", "50"],
      ["Bois", "2x"],
      ["Visite", ""],
    ]) {
      session.addRow();
      const rowId = session.getSnapshot().rows.at(-1)!.id;
      session.setRowDescription(rowId, description!);
      session.setRowAmountText(rowId, amount!);
    }
    vi.advanceTimersByTime(AUTOSAVE_DELAY_MS);
    const saved = stored(h, session.getSnapshot().savedInvoiceId!)!;
    expect(saved.lineItems.map((l) => [l.description, l.price])).toEqual([
      ["Pose porte", 80],
      ["Visite", 0],
    ]);
  });

  it("a draft that holds a client and a ready line but no invoice yet creates it 900 ms after opening", async () => {
    const h = await harness();
    const first = h.open();
    fill(first);
    // Closed before the wait ended: a new opening picks the draft up.
    first.dispose();
    const reopened = h.open();
    expect(reopened.getSnapshot()).toMatchObject({
      clientId: "client-1",
      clientQuery: "Amal Berrada",
      whatsappQuery: "0612345678",
    });
    vi.advanceTimersByTime(AUTOSAVE_DELAY_MS);
    expect(h.creates()).toBe(1);
  });

  it("a change made less than 900 ms before leaving the screen is written as the screen goes", async () => {
    const h = await harness();
    const session = h.open();
    fill(session);
    vi.advanceTimersByTime(AUTOSAVE_DELAY_MS - 1);
    session.dispose();
    expect(h.creates()).toBe(1);
    expect(stored(h, h.storage.draft()?.savedInvoiceId as string)).toMatchObject({ total: 340, clientId: "client-1" });
    vi.advanceTimersByTime(AUTOSAVE_DELAY_MS * 2);
    expect(h.creates() + h.updates()).toBe(1);
  });
});

describe("opening a stored invoice", () => {
  const existing: Invoice = invoice({
    id: "inv-7",
    clientId: "client-2",
    issueDate: "2026-02-01",
    dueDate: "2026-03-01",
    lineItems: [line(120, "Audit", { id: "line-a", qty: 2 })],
    notes: "Merci",
  });

  it("does not rewrite it until the user changes something, and never touches the draft", async () => {
    const h = await harness(documentWith({ clients: [amal, omar], invoices: [existing] }));
    h.storage.data.set(DRAFT_STORAGE_KEY, '{"notes":"waiting"}');
    const before = JSON.stringify(stored(h, "inv-7"));
    const session = h.open("inv-7");
    expect(session.getSnapshot()).toMatchObject({
      clientId: "client-2",
      notes: "Merci",
      savedInvoiceId: "inv-7",
      clientQuery: "Omar Alaoui",
      whatsappQuery: "0700000000",
    });
    vi.advanceTimersByTime(AUTOSAVE_DELAY_MS * 3);
    expect(JSON.stringify(stored(h, "inv-7"))).toBe(before);

    session.setNotes("Merci beaucoup");
    vi.advanceTimersByTime(AUTOSAVE_DELAY_MS);
    expect(stored(h, "inv-7")).toMatchObject({
      notes: "Merci beaucoup",
      dueDate: "2026-03-01",
      total: 240,
      invoiceNumber: "FAC-2026-inv-7",
    });
    expect(h.storage.draft()).toEqual({ notes: "waiting" });
  });

  describe("a draft that names a saved invoice is saved on opening only when it differs from it", () => {
    const draftOf = (rows: object[], extra: object = {}) =>
      JSON.stringify({
        clientId: "client-2",
        issueDate: "2026-02-01",
        rows,
        notes: "Merci",
        savedInvoiceId: "inv-7",
        ...extra,
      });
    const audit = { id: "l-9", description: "Audit", priceExpression: "120", qty: 2 };
    const cases: Array<[string, string, { writes: number; total?: number; status: string }]> = [
      [
        "the same client, date, note and lines",
        draftOf([audit, { id: "l-10", description: "", priceExpression: "" }]),
        { writes: 0, status: "saved" },
      ],
      [
        "an amount typed before the window closed",
        draftOf([{ ...audit, priceExpression: "1200" }]),
        { writes: 1, total: 2400, status: "saved" },
      ],
      [
        "a note typed before the window closed",
        draftOf([audit], { notes: "Merci bien" }),
        { writes: 1, total: 240, status: "saved" },
      ],
      [
        "an invoice deleted since",
        draftOf([audit], { savedInvoiceId: "inv-gone" }),
        { writes: 1, total: 240, status: "saved" },
      ],
      [
        "a draft whose edits were all saved, its invoice changed since on another screen",
        draftOf([{ ...audit, priceExpression: "1200" }], { unsaved: false }),
        { writes: 0, total: 240, status: "saved" },
      ],
    ];
    it.each(cases)("%s", async (_name, draft, expected) => {
      const h = await harness(documentWith({ clients: [amal, omar], invoices: [existing] }));
      h.storage.data.set(DRAFT_STORAGE_KEY, draft);
      const session = h.open();
      vi.advanceTimersByTime(AUTOSAVE_DELAY_MS - 1);
      expect(h.updates() + h.creates()).toBe(0);
      vi.advanceTimersByTime(AUTOSAVE_DELAY_MS * 3);
      expect(h.updates() + h.creates()).toBe(expected.writes);
      const { savedInvoiceId, saveStatus } = session.getSnapshot();
      expect(saveStatus).toBe(expected.status);
      if (expected.total !== undefined) expect(stored(h, savedInvoiceId!)?.total).toBe(expected.total);
      // The draft shows what is stored once nothing in it is left to save.
      if (expected.writes === 0) expect(session.getSnapshot().rows[0]?.priceExpression).toBe("120");
    });
  });

  it("answers nothing for an invoice the document does not hold", async () => {
    const h = await harness();
    expect(() => h.open("inv-404")).toThrow("no session");
  });

  it("an invoice deleted elsewhere shows as not saved, and the next change creates it anew", async () => {
    const h = await harness(documentWith({ clients: [amal, omar], invoices: [existing] }));
    const session = h.open("inv-7");
    session.setNotes("x");
    vi.advanceTimersByTime(AUTOSAVE_DELAY_MS);
    expect(session.getSnapshot().saveStatus).toBe("saved");

    h.memory.store.actions.deleteInvoice("inv-7");
    session.followDocument();
    expect(session.getSnapshot()).toMatchObject({ savedInvoiceId: null, saveStatus: "idle" });
    vi.advanceTimersByTime(AUTOSAVE_DELAY_MS * 2);
    expect(h.creates()).toBe(0);

    session.setNotes("y");
    vi.advanceTimersByTime(AUTOSAVE_DELAY_MS);
    const { savedInvoiceId } = session.getSnapshot();
    expect(savedInvoiceId).not.toBe("inv-7");
    expect(stored(h, savedInvoiceId!)).toMatchObject({ notes: "y", clientId: "client-2", total: 240 });
    expect(h.creates()).toBe(1);
  });
});

describe("flushing and starting anew", () => {
  it("writes a pending change at once, and does nothing when none is pending", async () => {
    const h = await harness();
    const session = h.open();
    session.flushAutosave();
    expect(h.creates()).toBe(0);
    fill(session);
    const written = session.flushAutosave();
    expect(h.creates()).toBe(1);
    expect(written).toMatchObject({ id: session.getSnapshot().savedInvoiceId, total: 340 });
    vi.advanceTimersByTime(AUTOSAVE_DELAY_MS * 2);
    expect(h.creates() + h.updates()).toBe(1);
  });

  it("starting a new invoice saves the pending change, then empties the draft", async () => {
    const h = await harness();
    const session = h.open();
    fill(session);
    vi.advanceTimersByTime(AUTOSAVE_DELAY_MS);
    const first = session.getSnapshot().savedInvoiceId!;
    session.setNotes("dernier mot");
    session.startNewInvoice();
    expect(stored(h, first)?.notes).toBe("dernier mot");
    expect(session.getSnapshot()).toMatchObject({
      clientId: "",
      notes: "",
      savedInvoiceId: null,
      saveStatus: "idle",
      clientQuery: "",
    });
    expect(h.storage.draft()).toEqual({
      clientId: "",
      issueDate: "2026-03-05",
      rows: [session.getSnapshot().rows[0]],
      notes: "",
      savedInvoiceId: null,
      unsaved: false,
    });
  });
});

describe('"Nouvelle facture" asked for', () => {
  it("shows an empty invoice once the draft's invoice is saved, and keeps a draft never saved", async () => {
    const h = await harness();
    const session = h.open();
    fill(session);
    session.showNewInvoice();
    expect(session.getSnapshot()).toMatchObject({ clientId: "client-1", savedInvoiceId: null });

    vi.advanceTimersByTime(AUTOSAVE_DELAY_MS);
    const first = session.getSnapshot().savedInvoiceId!;
    session.setNotes("dernier mot");
    session.showNewInvoice();
    expect(session.getSnapshot()).toMatchObject({ clientId: "", notes: "", savedInvoiceId: null });
    expect(stored(h, first)).toMatchObject({ notes: "dernier mot", clientId: "client-1" });

    // What is typed next is a second invoice; the first keeps its client and lines.
    session.pickClient(omar);
    session.setRowDescription(session.getSnapshot().rows[0]!.id, "Peinture");
    vi.advanceTimersByTime(AUTOSAVE_DELAY_MS);
    expect(h.doc().invoices).toHaveLength(2);
    expect(stored(h, first)).toMatchObject({ clientId: "client-1", total: 340 });
  });
});

describe("following the document", () => {
  it("shows the chosen client's new name, and resets the lookup only when its phone changes", async () => {
    const h = await harness();
    const session = h.open();
    session.pickClient(amal);
    session.setWhatsappQuery("0699");
    h.memory.store.actions.updateClient("client-1", { fullName: "Amal B." });
    session.followDocument();
    expect(session.getSnapshot()).toMatchObject({ clientQuery: "Amal B.", whatsappQuery: "0699" });
    h.memory.store.actions.updateClient("client-1", { phone: "0611111111" });
    session.followDocument();
    expect(session.getSnapshot().whatsappQuery).toBe("0611111111");
  });

  it("typing in the client search empties the chosen client", async () => {
    const h = await harness();
    const session = h.open();
    session.pickClient(omar);
    session.setClientQuery("Am");
    expect(session.getSnapshot()).toMatchObject({ clientId: "", clientQuery: "Am", whatsappQuery: "" });
  });
});

describe("services made while an invoice is written", () => {
  const services = (h: Harness) => h.doc().services.map((s) => [s.name, s.defaultPrice]);
  const peinture = { id: "srv-p", name: "Peinture", defaultPrice: 200, defaultQty: 1, createdAt: "t" };

  /** Types each text into the row, the autosave writing after each one. */
  function typeWithPauses(session: EditorSession, rowId: string, steps: [description: string, amount: string][]) {
    for (const [description, amount] of steps) {
      session.setRowDescription(rowId, description);
      session.setRowAmountText(rowId, amount);
      vi.advanceTimersByTime(AUTOSAVE_DELAY_MS);
    }
  }

  it("keeps the text the line finished, at the amount it was last saved with", async () => {
    const h = await harness();
    const session = h.open();
    session.pickClient(amal);
    const rowId = session.getSnapshot().rows[0]!.id;
    typeWithPauses(session, rowId, [
      ["R", ""],
      ["Remplacement", ""],
      ["Remplacement chauffe-eau", ""],
      ["Remplacement chauffe-eau", "300"],
      ["Remplacement chauffe-eau", "340"],
    ]);
    expect(services(h)).toEqual([["Remplacement chauffe-eau", 340]]);

    // A text changed otherwise than by growing was a finished one: both stay, and only the
    // line's present text follows its amount.
    typeWithPauses(session, rowId, [
      ["Remplacement", "340"],
      ["Remplacement", "90"],
    ]);
    expect(services(h)).toEqual([
      ["Remplacement", 90],
      ["Remplacement chauffe-eau", 340],
    ]);
  });

  it("never drops or reprices a service the line did not make, nor a text another line holds", async () => {
    const h = await harness(documentWith({ clients: [amal], services: [peinture] }));
    const session = h.open();
    session.pickClient(amal);
    session.applyService(peinture);
    const [chip] = session.getSnapshot().rows;
    typeWithPauses(session, chip!.id, [
      ["Peinture", "250"],
      ["Peinture murale", "250"],
    ]);
    session.addRow();
    const second = session.getSnapshot().rows[1]!.id;
    typeWithPauses(session, second, [["Pose", "10"]]);
    session.addRow();
    typeWithPauses(session, session.getSnapshot().rows[2]!.id, [["Pose", "10"]]);
    typeWithPauses(session, second, [["Pose porte", "10"]]);
    expect(services(h)).toEqual([
      ["Peinture", 200],
      ["Peinture murale", 250],
      ["Pose", 10],
      ["Pose porte", 10],
    ]);
  });

  it("a text left at the end of an editing stays, even when a later editing lengthens it", async () => {
    const h = await harness();
    let session = h.open();
    session.pickClient(amal);
    typeWithPauses(session, session.getSnapshot().rows[0]!.id, [["Pose", "10"]]);
    const invoiceId = session.getSnapshot().savedInvoiceId!;
    session.dispose();

    session = h.open(invoiceId);
    typeWithPauses(session, session.getSnapshot().rows[0]!.id, [["Pose porte", "15"]]);
    expect(services(h)).toEqual([
      ["Pose", 10],
      ["Pose porte", 15],
    ]);
  });
});
