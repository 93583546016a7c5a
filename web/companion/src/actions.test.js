import { describe, expect, it } from "vitest";
import { applyAction } from "./actions.js";
import { normalizeState } from "./document.js";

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

  it("paid in full moves the amounts by what is still due there", () => {
    const before = stored();
    const { data } = applyAction(before, {
      type: "mark-paid",
      invoiceId: "due",
      invoiceNumber: "FAC-2024-0001",
      paymentId: "pay-1",
      paidAt: "2025-01-02T10:00:00.000Z",
    });
    expect(data.invoices[0]).toMatchObject({ total: 100, paidAmount: 60, remainingAmount: 0, paymentStatus: "paid" });
    expect(data.invoices[0].payments).toEqual([
      { id: "pay-1", invoiceId: "due", amount: 60, method: "cash", createdAt: "2025-01-02T10:00:00.000Z" },
    ]);
    expect(before.invoices[0].remainingAmount).toBe(60);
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
