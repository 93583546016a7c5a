// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  createInvoiceFromForm,
  duplicateInvoiceIntoForm,
  renderAll,
  setListsRenderer,
  updateRowField,
} from "./form.js";
import { renderLists } from "./lists.js";
import { app, createForm } from "./state.js";
import { closePage, loadDocument, openPage, settle, showTab } from "./test-page.js";

let net;
let elements;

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

beforeEach(async () => {
  ({ elements, net } = openPage());
  vi.setSystemTime(new Date("2024-12-31T09:00:00Z"));
  app.form = createForm();
  app.token = "T".repeat(40);
  await loadDocument(net, STORED);
  setListsRenderer(renderLists);
  renderAll();
});

afterEach(closePage);

// The PUT of a change, once the document's keeper has made it.
async function nextPut() {
  await settle();
  return net.next("PUT", "/api/lan/state");
}

function fillForm({ client = "Nadia Benali", phone = "0622", rows = [["Audit", "1 500,50", 1]] } = {}) {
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

describe("creating an invoice", () => {
  it("numbers it from the counter, adds the client and services, and saves the whole copy", async () => {
    expect(elements.invoicePreview.textContent).toBe("FAC-2024-0012");
    fillForm({
      rows: [
        ["Audit", "1 500,50", 2],
        ["", "99", 1],
      ],
    });
    const creating = createInvoiceFromForm();
    const put = await nextPut();
    const sent = JSON.parse(put.body);
    const [invoice] = sent.invoices;
    expect(invoice).toMatchObject({
      invoiceNumber: "FAC-2024-0012",
      issueDate: "2024-12-31",
      total: 3001,
      dueDate: "",
    });
    expect(invoice.lineItems).toEqual([
      expect.objectContaining({ description: "Audit", priceExpression: "1 500,50", price: 1500.5, qty: 2 }),
    ]);
    expect(sent.nextInvoiceNumber).toBe(13);
    expect(sent.clients.find((c) => c.id === invoice.clientId)).toMatchObject({
      fullName: "Nadia Benali",
      phone: "0622",
      city: "Rabat",
    });
    expect(sent.services.map((s) => s.name)).toEqual(["Audit", "Grille", "Pose"]);
    put.answer(200, { ok: true });
    await creating;
    expect(elements.toast.textContent).toBe("Facture FAC-2024-0012 enregistree. Partagez ou imprimez ci-dessous.");
    expect(app.form.clientName).toBe("Nadia Benali");
    expect(app.form.rows).toHaveLength(1);
    expect(elements.invoicePreview.textContent).toBe("FAC-2024-0013");
    expect(elements.afterSaveActions.classList.contains("hidden")).toBe(false);
    expect(elements.afterSaveLabel.textContent).toBe("Derniere facture: FAC-2024-0012");
  });

  it("keeps the form and leaves the copy as it was when the save fails", async () => {
    fillForm();
    const creating = createInvoiceFromForm();
    (await nextPut()).answer(500);
    await creating;
    expect(app.data.invoices.map((invoice) => invoice.id)).toEqual(["inv-1"]);
    expect(app.data.clients).toHaveLength(1);
    expect(app.data.services.map((s) => s.name)).toEqual(["Grille", "Pose"]);
    expect(app.data.nextInvoiceNumber).toBe(12);
    expect(app.form.rows[0].amountText).toBe("1 500,50");
    expect(elements.toast.textContent).toBe("Erreur enregistrement.");
    expect(elements.afterSaveActions.classList.contains("hidden")).toBe(true);
    // A retry makes the invoice once.
    const retry = createInvoiceFromForm();
    const put = await nextPut();
    expect(JSON.parse(put.body).invoices).toHaveLength(2);
    put.answer(200, {});
    await retry;
  });

  it.each([
    [{ client: "  " }, "Nom client requis."],
    [
      {
        rows: [
          ["", "150", 1],
          ["Pose", "0", 1],
        ],
      },
      "Ajoutez au moins une ligne avec montant.",
    ],
  ])("refuses %j", async (form, message) => {
    fillForm(form);
    await createInvoiceFromForm();
    expect(elements.toast.textContent).toBe(message);
    expect(net.requests).toHaveLength(0);
  });

  it("takes the existing client whose phone starts with typed digits", async () => {
    fillForm({ client: "0612", phone: "" });
    const creating = createInvoiceFromForm();
    const put = await nextPut();
    const sent = JSON.parse(put.body);
    expect(sent.invoices[0].clientId).toBe("client-1");
    expect(sent.clients).toHaveLength(1);
    put.answer(200, {});
    await creating;
  });
});

describe("the line rows", () => {
  it("bring in a matching service's defaults while the amount is empty", () => {
    const rowId = app.form.rows[0].id;
    updateRowField(rowId, "description", "pose");
    expect(app.form.rows[0]).toMatchObject({ amountText: "80", unit: "h", qty: 2 });
    expect(elements.totalValue.textContent).toMatch(/^160,00 MAD$/);
    updateRowField(rowId, "amount", "95");
    updateRowField(rowId, "description", "POSE");
    expect(app.form.rows[0].amountText).toBe("95");
  });

  it("count a quantity of 0 or below as 1", () => {
    const rowId = app.form.rows[0].id;
    updateRowField(rowId, "amount", "10");
    updateRowField(rowId, "qty", "-3");
    expect(app.form.rows[0].qty).toBe(1);
  });

  it("show their own subtotal as the amount and quantity are typed", () => {
    const rowId = app.form.rows[0].id;
    const subtotal = () => elements.lineRows.querySelector(".line-total").textContent;
    updateRowField(rowId, "amount", "2*200+50");
    expect(subtotal()).toMatch(/^Sous-total: 450,00 MAD$/);
    updateRowField(rowId, "qty", "2");
    expect(subtotal()).toMatch(/^Sous-total: 900,00 MAD$/);
    expect(elements.totalValue.textContent).toMatch(/^900,00 MAD$/);
  });

  it("keep the focus and caret of the field being typed in across a redraw", () => {
    const input = elements.lineRows.querySelector('[data-field="amount"]');
    input.focus();
    input.value = "1234";
    updateRowField(app.form.rows[0].id, "amount", input.value);
    input.setSelectionRange(2, 2);
    renderAll();
    const redrawn = elements.lineRows.querySelector('[data-field="amount"]');
    expect(redrawn).not.toBe(input);
    expect(document.activeElement).toBe(redrawn);
    expect(redrawn.value).toBe("1234");
    expect([redrawn.selectionStart, redrawn.selectionEnd]).toEqual([2, 2]);
  });
});

describe("duplicating an invoice", () => {
  it("keeps the expression typed on the desktop, and the stored price when the text no longer reads as it", () => {
    duplicateInvoiceIntoForm("inv-1");
    expect(app.form).toMatchObject({
      clientName: "Omar Tazi",
      issueDate: "2024-12-31",
      dueDate: "2024-04-01",
      notes: "Merci",
    });
    expect(app.form.rows.map((row) => [row.description, row.amountText])).toEqual([["Grille", "2*150+40"]]);
    expect(elements.totalValue.textContent).toMatch(/^340,00 MAD$/);
    expect(elements.toast.textContent).toBe("Facture chargee dans le formulaire.");

    app.data.invoices[0].lineItems[0].price = 300;
    duplicateInvoiceIntoForm("inv-1");
    expect(app.form.rows.map((row) => row.amountText)).toEqual(["300"]);
  });

  it("leaves the client empty when it is gone and gives one row for an invoice without lines", () => {
    app.data.invoices[0].clientId = "gone";
    app.data.invoices[0].lineItems = [];
    duplicateInvoiceIntoForm("inv-1");
    expect(app.form.clientName).toBe("");
    expect(app.form.rows).toHaveLength(1);
  });
});

it("shows the markup's texts while no document is loaded", () => {
  app.data = null;
  renderAll();
  showTab("invoices");
  expect(elements.invoicePreview.textContent).toBe("FAC-0000-0000");
  expect(elements.invoiceSummary.textContent).toBe("Aucune donnee chargee");
  expect(elements.businessNameInput.value).toBe("Quorix Telu");
});
