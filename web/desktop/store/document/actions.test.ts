import { describe, expect, it } from "vitest";
import * as actions from "./actions";
import { migrateAppState } from "./migrate";
import { client, createTestEnv, documentWith, invoice, line } from "./testSupport";
import type { AppState, InvoiceInput } from "./types";

function setup() {
  const env = createTestEnv("2026-03-05T10:00:00.000Z");
  const state = migrateAppState(
    documentWith({
      clients: [client("client-1", "Amal"), client("client-2", "Badr"), client("client-3", "")],
      invoices: [
        invoice({ id: "inv-a", clientId: "client-1", issueDate: "2026-03-01", lineItems: [line(100)] }),
        invoice({ id: "inv-b", clientId: "client-2", issueDate: "2026-02-01", lineItems: [line(250.5)] }),
        invoice({
          id: "inv-c",
          clientId: "client-3",
          issueDate: "2026-01-01",
          lineItems: [line(10)],
          dueDate: "2026-01-15",
        }),
      ],
      nextInvoiceNumber: 4,
    }),
    env,
  );
  return { env, state };
}

const input = (fields: Partial<InvoiceInput> = {}): InvoiceInput => ({
  clientId: "client-1",
  issueDate: "2026-03-05",
  lineItems: [{ description: "Peinture", priceExpression: "2*50", price: 100, qty: 2 }],
  ...fields,
});

const byId = (state: AppState, id: string) => state.invoices.find((i) => i.id === id);

describe("settings and clients", () => {
  it("saveSettings replaces only the given keys", () => {
    const { state } = setup();
    const next = actions.saveSettings(state, { invoicePrefix: "DEV", reminderDays: 3 }).state;
    expect(next.settings).toEqual({ ...state.settings, invoicePrefix: "DEV", reminderDays: 3 });
  });

  it("createClient places the new client in French name order; updateClient keeps the order", () => {
    const { state, env } = setup();
    const { state: added, result } = actions.createClient(state, env, {
      fullName: "Élodie",
      phone: "06",
      notes: undefined,
    });
    expect(result).toStrictEqual({
      id: "client-1",
      createdAt: "2026-03-05T10:00:00.000Z",
      fullName: "Élodie",
      phone: "06",
    });
    expect(added.clients.map((c) => c.fullName)).toEqual(["", "Amal", "Badr", "Élodie"]);
    const renamed = actions.updateClient(added, "client-2", { fullName: "Zineb" }).state;
    expect(renamed.clients.map((c) => c.fullName)).toEqual(["", "Amal", "Zineb", "Élodie"]);
  });

  it("deleteClient refuses while an invoice refers to the client", () => {
    const { state, env } = setup();
    const refused = actions.deleteClient(state, "client-1");
    expect(refused.result).toEqual({ ok: false, reason: "has-linked-invoices" });
    expect(refused.state).toBe(state);
    const withoutInvoice = actions.deleteInvoice(state, env, "inv-a").state;
    const deleted = actions.deleteClient(withoutInvoice, "client-1");
    expect(deleted.result).toEqual({ ok: true });
    expect(deleted.state.clients.map((c) => c.id)).not.toContain("client-1");
  });

  it("leaves the document untouched for ids that name nothing", () => {
    const { state, env } = setup();
    expect(actions.updateClient(state, "nobody", { fullName: "x" }).state).toBe(state);
    expect(actions.updateInvoice(state, env, "nothing", input())).toMatchObject({ state, result: undefined });
    expect(actions.duplicateInvoice(state, env, "nothing")).toMatchObject({ state, result: undefined });
    expect(actions.deleteInvoice(state, env, "nothing").state).toBe(state);
    expect(actions.recordWhatsappSent(state, env, "nothing").state).toBe(state);
    expect(actions.deleteService(state, "nothing").state).toBe(state);
  });
});

describe("services", () => {
  it("saveService creates, updates (dropping a unit not given) and keeps name order", () => {
    const { state, env } = setup();
    const created = actions.saveService(state, env, null, {
      name: "Ardoise",
      defaultPrice: 5,
      defaultUnit: " m ",
    }).state;
    const service = created.services.find((s) => s.name === "Ardoise");
    expect(service).toEqual({
      id: "srv-2",
      name: "Ardoise",
      defaultPrice: 5,
      defaultQty: 1,
      defaultUnit: "m",
      createdAt: "2026-03-05T10:00:00.000Z",
    });
    expect(created.services.map((s) => s.name)).toEqual(["Ardoise", "Travail"]);
    const updated = actions.saveService(created, env, "srv-2", { name: "Zinc", defaultPrice: 7 }).state;
    expect(updated.services.map((s) => s.name)).toEqual(["Travail", "Zinc"]);
    expect(updated.services.find((s) => s.id === "srv-2")).toEqual({
      id: "srv-2",
      name: "Zinc",
      defaultPrice: 7,
      defaultQty: 1,
      createdAt: "2026-03-05T10:00:00.000Z",
    });
    expect(actions.deleteService(updated, "srv-2").state.services.map((s) => s.name)).toEqual(["Travail"]);
  });
});

describe("invoices", () => {
  it("createInvoice numbers from the counter, cleans lines and remembers services", () => {
    const { state, env } = setup();
    const first = actions.createInvoice(state, env, input());
    const second = actions.createInvoice(first.state, env, input({ issueDate: "2026-03-05", lineItems: [] }));
    expect(first.result).toMatchObject({
      id: "inv-1",
      invoiceNumber: "FAC-2026-0004",
      clientId: "client-1",
      lineItems: [{ id: "line-1", description: "Peinture", priceExpression: "2*50", price: 100, qty: 2 }],
      payments: [],
      invoiceImages: [],
      isSeen: false,
      total: 200,
      paymentStatus: "unpaid",
      createdAt: "2026-03-05T10:00:00.000Z",
    });
    expect(first.result).not.toHaveProperty("dueDate");
    expect(second.result.invoiceNumber).toBe("FAC-2026-0005");
    expect(second.state.nextInvoiceNumber).toBe(6);
    // Newest first among equal dates.
    expect(second.state.invoices.map((i) => i.id).slice(0, 3)).toEqual(["inv-2", "inv-1", "inv-a"]);
    expect(second.state.services.map((s) => s.name)).toContain("Peinture");
  });

  it("updateInvoice keeps identity keys, replaces editable ones and drops those not given", () => {
    const { state, env } = setup();
    env.advance(60_000);
    const {
      state: next,
      result,
      notices,
    } = actions.updateInvoice(state, env, "inv-c", input({ clientId: "client-2", notes: "n" }));
    expect(result).toMatchObject({
      id: "inv-c",
      invoiceNumber: "FAC-2026-inv-c",
      clientId: "client-2",
      notes: "n",
      issueDate: "2026-03-05",
      total: 200,
      createdAt: "2026-03-01T09:00:00.000Z",
      updatedAt: "2026-03-05T10:01:00.000Z",
    });
    expect(result).not.toHaveProperty("dueDate");
    expect(next.invoices[0]?.id).toBe("inv-c");
    expect(notices).toEqual([]);
  });

  it("updateInvoice that lowers the total below what was paid makes it paid and notifies", () => {
    const { state, env } = setup();
    const partly = actions.addPayment(state, env, "inv-a", { amount: 60, method: "cash" }).state;
    const { result, notices } = actions.updateInvoice(
      partly,
      env,
      "inv-a",
      input({ lineItems: [{ description: "Petit", priceExpression: "50", price: 50 }] }),
    );
    expect(result).toMatchObject({ paidAmount: 60, remainingAmount: 0, paymentStatus: "paid" });
    expect(notices).toEqual([{ title: "Facture payée", body: "Amal • FAC-2026-inv-a" }]);
  });

  it("clearing every line of an unpaid invoice announces no payment", () => {
    const { state, env } = setup();
    const { result, notices } = actions.updateInvoice(state, env, "inv-a", input({ lineItems: [] }));
    expect(result?.paymentStatus).toBe("paid");
    expect(notices).toEqual([]);
  });

  it("duplicateInvoice copies a paid invoice into an unpaid one dated today with the next number", () => {
    const { state, env } = setup();
    const paid = actions.addPayment(state, env, "inv-c", { amount: 10, method: "transfer" }).state;
    const taxed = {
      ...paid,
      invoices: paid.invoices.map((i) => (i.id === "inv-c" ? { ...i, tvaEnabled: true, tvaRate: 20 } : i)),
    };
    env.setNow(new Date(2026, 5, 9, 23, 30)); // local date, whatever the zone
    const { state: next, result } = actions.duplicateInvoice(taxed, env, "inv-c");
    expect(result).toMatchObject({
      invoiceNumber: "FAC-2026-0004",
      issueDate: "2026-06-09",
      dueDate: "2026-01-15",
      paymentStatus: "unpaid",
      payments: [],
      total: 10,
    });
    expect(result).not.toHaveProperty("tvaEnabled");
    expect(result?.lineItems[0]?.id).not.toBe(byId(taxed, "inv-c")?.lineItems[0]?.id);
    expect(next.nextInvoiceNumber).toBe(5);
  });

  it("recordWhatsappSent, toggleInvoiceSeen and image actions stamp the invoice", () => {
    const { state, env } = setup();
    const image = {
      id: "proof-1",
      invoiceId: "inv-a",
      name: "r.png",
      kind: "proof",
      path: "p",
      previewUrl: "u",
      storage: "fs" as const,
      createdAt: "t",
    };
    let next = actions.toggleInvoiceSeen(state, env, "inv-a").state;
    expect(byId(next, "inv-a")?.isSeen).toBe(true);
    env.advance(1000);
    next = actions.recordWhatsappSent(next, env, "inv-a").state;
    expect(byId(next, "inv-a")).toMatchObject({
      isSeen: false,
      lastWhatsappSentAt: "2026-03-05T10:00:01.000Z",
      updatedAt: "2026-03-05T10:00:01.000Z",
    });
    next = actions.addInvoiceImage(next, env, "inv-a", image).state;
    next = actions.setPaymentProofImage(next, env, "inv-a", image).state;
    expect(byId(next, "inv-a")).toMatchObject({
      invoiceImages: [image],
      paymentProofImage: image,
      paymentStatus: "partial",
    });
  });
});

describe("addPayment", () => {
  it.each([
    ["an unknown invoice", "nope", 10, { ok: false, reason: "invoice-not-found" }],
    ["a zero amount", "inv-a", 0, { ok: false, reason: "invalid-amount" }],
    ["an amount that rounds to zero", "inv-a", 0.004, { ok: false, reason: "invalid-amount" }],
    ["a negative amount", "inv-a", -5, { ok: false, reason: "invalid-amount" }],
    ["a non-finite amount", "inv-a", Number.NaN, { ok: false, reason: "invalid-amount" }],
    ["one cent too much", "inv-a", 100.01, { ok: false, reason: "overpayment" }],
  ])("refuses %s and changes nothing", (_, id, amount, expected) => {
    const { state, env } = setup();
    const outcome = actions.addPayment(state, env, id, { amount, method: "cash" });
    expect(outcome.result).toEqual(expected);
    expect(outcome.state).toBe(state);
    expect(outcome.notices).toEqual([]);
  });

  it("records a rounded payment and notifies once the invoice is paid", () => {
    const { state, env } = setup();
    const first = actions.addPayment(state, env, "inv-a", { amount: 40.004, method: "cash", note: "acompte" });
    expect(first.result).toEqual({ ok: true });
    expect(first.notices).toEqual([]);
    expect(byId(first.state, "inv-a")?.payments).toEqual([
      {
        id: "pay-1",
        invoiceId: "inv-a",
        amount: 40,
        method: "cash",
        note: "acompte",
        createdAt: "2026-03-05T10:00:00.000Z",
      },
    ]);
    const second = actions.addPayment(first.state, env, "inv-a", { amount: 60, method: "transfer" });
    expect(byId(second.state, "inv-a")).toMatchObject({ paidAmount: 100, remainingAmount: 0, paymentStatus: "paid" });
    expect(second.notices).toEqual([{ title: "Facture payée", body: "Amal • FAC-2026-inv-a" }]);
  });

  it("pays three invoices in a row, each seeing the previous document, with three notices", () => {
    const { state, env } = setup();
    let current = state;
    const notices = [];
    for (const id of ["inv-a", "inv-b", "inv-c"]) {
      const remaining = byId(current, id)?.remainingAmount ?? 0;
      const outcome = actions.addPayment(current, env, id, { amount: remaining, method: "cash" });
      expect(outcome.result).toEqual({ ok: true });
      current = outcome.state;
      notices.push(...outcome.notices);
    }
    expect(current.invoices.every((i) => i.paymentStatus === "paid")).toBe(true);
    // The client without a name is announced as "Client".
    expect(notices.map((n) => n.body)).toEqual([
      "Amal • FAC-2026-inv-a",
      "Badr • FAC-2026-inv-b",
      "Client • FAC-2026-inv-c",
    ]);
  });
});

describe("changes to a large document look only at what they change", () => {
  // A phone's document: its services miss one line's text, and its invoices come unordered.
  const phoneDocument = () =>
    documentWith({
      clients: [client("client-1", "Amal"), client("client-2", "Badr")],
      services: [{ id: "srv-old", name: "Peinture", defaultPrice: 50, defaultQty: 1, createdAt: "t" }],
      invoices: [
        invoice({ id: "inv-a", issueDate: "2026-01-10", lineItems: [line(100, "Peinture"), line(30, "Enduit")] }),
        invoice({ id: "inv-b", issueDate: "2026-02-10", lineItems: [line(80, "Plinthes")] }),
        invoice({ id: "inv-c", issueDate: "2026-01-20", lineItems: [line(40, "enduit "), line(5, "Joints")] }),
      ],
      nextInvoiceNumber: 4,
    });

  type Step = (state: AppState, env: ReturnType<typeof createTestEnv>) => AppState;
  const serviceId = (state: AppState, name: string) => state.services.find((s) => s.name === name)?.id ?? "";
  const steps: Array<[string, Step]> = [
    ["a payment", (s, e) => actions.addPayment(s, e, "inv-a", { amount: 10, method: "cash" }).state],
    ["a held service deleted", (s) => actions.deleteService(s, serviceId(s, "Plinthes")).state],
    ["a payment after it", (s, e) => actions.addPayment(s, e, "inv-c", { amount: 5, method: "cash" }).state],
    [
      "a held service renamed",
      (s, e) => actions.saveService(s, e, serviceId(s, "Joints"), { name: "Joint silicone", defaultPrice: 5 }).state,
    ],
    ["a sending after it", (s, e) => actions.recordWhatsappSent(s, e, "inv-a").state],
    [
      "an older invoice with a new text",
      (s, e) => actions.createInvoice(s, e, input({ issueDate: "2025-12-01" })).state,
    ],
    [
      "an edit that moves an invoice",
      (s, e) =>
        actions.updateInvoice(s, e, "inv-a", {
          clientId: "client-2",
          issueDate: "2026-03-01",
          lineItems: [{ description: "Carrelage", priceExpression: "70", price: 70 }],
        }).state,
    ],
    [
      "an editor's save that revises its services",
      (s, e) =>
        actions.updateInvoice(
          s,
          e,
          "inv-a",
          {
            clientId: "client-2",
            issueDate: "2026-03-01",
            lineItems: [{ description: "Carrelage", price: 75, priceExpression: "75" }],
          },
          { unfinished: ["Carrel"], followed: ["Carrelage"] },
        ).state,
    ],
    ["a deletion", (s, e) => actions.deleteInvoice(s, e, "inv-b").state],
    ["a copy", (s, e) => actions.duplicateInvoice(s, e, "inv-c").state],
    ["a payment that settles", (s, e) => actions.addPayment(s, e, "inv-c", { amount: 40, method: "cash" }).state],
  ];

  it("gives the document the rules give when each change walks every invoice", () => {
    const env = createTestEnv();
    const walkingEnv = createTestEnv();
    let state = migrateAppState(phoneDocument(), env);
    let walked = migrateAppState(phoneDocument(), walkingEnv);
    for (const [name, step] of steps) {
      state = step(state, env);
      // A copy is a document nothing is known of: every rule runs over the whole of it.
      walked = step(structuredClone(walked), walkingEnv);
      expect(state, name).toEqual(walked);
    }
    expect(state.services.map((s) => s.name)).toEqual([
      "Carrelage",
      "Enduit",
      "Joint silicone",
      "Joints",
      "Peinture",
      "Plinthes",
    ]);
  });

  it("brings a deleted service back at the next change while a line still holds its text", () => {
    const env = createTestEnv();
    const state = migrateAppState(phoneDocument(), env);
    const plinthes = state.services.find((s) => s.name === "Plinthes");
    const deleted = actions.deleteService(state, plinthes?.id ?? "").state;
    expect(deleted.services.map((s) => s.name)).not.toContain("Plinthes");
    const paid = actions.addPayment(deleted, env, "inv-a", { amount: 10, method: "cash" }).state;
    expect(paid.services.find((s) => s.name === "Plinthes")).toMatchObject({
      name: "Plinthes",
      defaultPrice: 80,
      createdAt: "2026-03-01T09:00:00.000Z",
    });
    expect(paid.services.find((s) => s.name === "Plinthes")?.id).not.toBe(plinthes?.id);
  });
});
