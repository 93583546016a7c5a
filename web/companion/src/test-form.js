// Test support: the page with a small document loaded and the form fresh, as the form's tests
// start from.
import { vi } from "vitest";
import { renderAll, setListsRenderer } from "./page-render.js";
import { renderLists } from "./lists.js";
import { app, createForm } from "./state.js";
import { loadDocument, openPage, settle } from "./test-page.js";

const STORED = {
  settings: { businessName: "Atelier Nour", invoicePrefix: "FAC" },
  clients: [
    { id: "client-1", fullName: "Omar Tazi", phone: "0612345678", city: "Fes", createdAt: "2024-01-01T00:00:00Z" },
  ],
  services: [{ id: "srv-1", name: "Pose", defaultPrice: 80, defaultUnit: "h", defaultQty: 2 }],
  invoices: [
    {
      id: "inv-1",
      invoiceNumber: "FAC-2024-0011",
      clientId: "client-1",
      issueDate: "2024-03-01",
      dueDate: "2024-04-01",
      notes: "Merci",
      lineItems: [{ id: "line-1", description: "Grille", priceExpression: "2*150+40", price: 340, qty: 1 }],
      total: 340,
      paidAmount: 0,
      remainingAmount: 340,
    },
  ],
  nextInvoiceNumber: 12,
};

export async function openFormPage() {
  const page = openPage();
  vi.setSystemTime(new Date("2024-12-31T09:00:00Z"));
  app.form = createForm();
  app.token = "T".repeat(40);
  await loadDocument(page.net, STORED);
  setListsRenderer(renderLists);
  renderAll();
  return page;
}

// The PUT of a change, once the document's keeper has made it.
export async function nextPut(net) {
  await settle();
  return net.next("PUT", "/api/lan/state");
}

export function fillForm({ client = "Nadia Benali", phone = "0622", rows = [["Audit", "1 500,50", 1]] } = {}) {
  app.form.clientName = client;
  app.form.clientPhone = phone;
  app.form.clientCity = "Rabat";
  app.form.rows = rows.map(([description, amountText, qty], i) => ({
    id: `row-${i}`,
    description,
    amountText,
    qty,
    unit: "",
  }));
}
