import { describe, expect, it } from "vitest";
import { applyAction } from "./actions.js";
import { normalizeState } from "./document.js";
import { writtenDocument } from "./written.js";

const stored = () =>
  normalizeState({
    settings: { invoicePrefix: "FAC" },
    clients: [{ id: "c1", fullName: "Omar", phone: "", city: "Fes" }],
    invoices: [
      {
        id: "due",
        invoiceNumber: "FAC-2024-0001",
        issueDate: "2024-03-01",
        total: 100,
        paidAmount: 0,
        remainingAmount: 60,
      },
      { id: "paid", invoiceNumber: "FAC-2024-0002", issueDate: "2024-02-01", total: 50, remainingAmount: 0 },
    ],
    nextInvoiceNumber: 7,
  });

const frozen = (document) => JSON.parse(JSON.stringify(document));

describe("the phone's actions", () => {
  it("a new invoice takes the counter of the document it lands in, and its client and services", () => {
    const before = stored();
    const copy = frozen(before);
    const outcome = applyAction(before, {
      type: "create-invoice",
      invoiceId: "inv-p",
      client: { name: " omar ", phone: "0611", city: "Rabat" },
      issueDate: "2025-01-02",
      dueDate: "",
      notes: "",
      lines: [{ id: "l1", description: "Audit", priceExpression: "300", price: 300, qty: 2 }],
      createdAt: "2025-01-02T10:00:00.000Z",
    });
    expect(outcome.invoiceNumber).toBe("FAC-2025-0007");
    expect(outcome.data.invoices.map((invoice) => invoice.id)).toEqual(["inv-p", "due", "paid"]);
    expect(outcome.data.invoices[0]).toMatchObject({ clientId: "c1", total: 600, remainingAmount: 600 });
    expect(outcome.data.clients).toEqual([{ ...copy.clients[0], phone: "0611" }]);
    expect(outcome.data.services.map((service) => service.name)).toEqual(["Audit"]);
    expect(outcome.data.nextInvoiceNumber).toBe(8);
    // The document it was given stays as it was, and what did not change is shared.
    expect(frozen(before)).toEqual(copy);
    expect(outcome.data.invoices[1]).toBe(before.invoices[0]);
  });

  // The desktop totals a saved invoice again from its lines and payments, whatever amounts were
  // stored with it: paid in full pays what is due by that rule, and the invoice ends paid.
  const line = (price, qty = 1) => ({
    id: `line-${price}`,
    description: "Pose",
    priceExpression: String(price),
    price,
    qty,
  });
  const cash = (amount) => ({ id: `pay-${amount}`, invoiceId: "due", amount, method: "cash", createdAt: "t" });
  it.each([
    ["as stored", { lineItems: [line(100)], payments: [cash(40)], paidAmount: 40, remainingAmount: 60 }, 60],
    ["a stored remaining amount below its lines", { lineItems: [line(100)], paidAmount: 0, remainingAmount: 60 }, 100],
    [
      "a stored remaining amount above its lines",
      { lineItems: [line(50, 2)], paidAmount: 0, remainingAmount: 150 },
      100,
    ],
    [
      "stored amounts that forget a payment",
      { lineItems: [line(100)], payments: [cash(30)], remainingAmount: 100 },
      70,
    ],
    // The copy rounds a line's price to the cent (0.12 x 3); the saved invoice rounds the line (0.372).
    ["a price finer than cents", { lineItems: [line(0.124, 3)], remainingAmount: 0.37 }, 0.37],
    ["tax", { lineItems: [line(100)], tvaEnabled: true, tvaRate: 20, remainingAmount: 100 }, 120],
    ["nothing due by its lines", { lineItems: [line(100)], payments: [cash(100)], remainingAmount: 60 }, null],
  ])("paid in full of an invoice with %s pays what is due by its lines and ends paid", (_name, fields, paid) => {
    const stored = { id: "due", invoiceNumber: "FAC-2024-0001", issueDate: "2024-03-01", total: 100, ...fields };
    const read = { invoices: [stored], nextInvoiceNumber: 2 };
    const origins = new WeakMap();
    const before = normalizeState(read, origins);
    const action = { type: "mark-paid", invoiceId: "due", invoiceNumber: "X", paymentId: "pay-1", paidAt: "now" };
    const { data } = applyAction(before, action, origins);
    const payments = fields.payments ?? [];
    expect(data.invoices[0].payments).toEqual(
      paid === null
        ? payments
        : [...payments, { id: "pay-1", invoiceId: "due", amount: paid, method: "cash", createdAt: "now" }],
    );
    expect(data.invoices[0]).toMatchObject({ remainingAmount: 0, paymentStatus: "paid" });
    // As the save writes it, which is how the desktop will total it.
    const [written] = writtenDocument(data, before, { document: read, origins }).document.invoices;
    expect(written).toMatchObject({ remainingAmount: 0, paymentStatus: "paid" });
    expect(written.paidAmount).toBe(written.total);
    expect(before.invoices[0].remainingAmount).toBe(fields.remainingAmount);
  });

  it.each([
    ["gone", "Facture FAC-2024-0009 supprimee sur le desktop: paiement non enregistre."],
    ["paid", "Facture FAC-2024-0009 deja payee sur le desktop."],
  ])("paid in full of an invoice %s is refused with its reason", (invoiceId, refused) => {
    const action = { type: "mark-paid", invoiceId, invoiceNumber: "FAC-2024-0009", paymentId: "p", paidAt: "t" };
    expect(applyAction(stored(), action)).toEqual({ refused });
  });

  it("deleting an invoice deleted meanwhile changes nothing; a client named alike is not added twice", () => {
    const before = stored();
    expect(applyAction(before, { type: "delete-invoice", invoiceId: "gone" }).data).toBe(before);
    expect(applyAction(before, { type: "delete-invoice", invoiceId: "due" }).data.invoices.map((i) => i.id)).toEqual([
      "paid",
    ]);
    const added = applyAction(before, { type: "add-client", client: { name: "OMAR", phone: "", city: "" } });
    expect(added.data.clients).toBe(before.clients);
  });
});
