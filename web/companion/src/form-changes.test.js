// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { duplicateInvoiceIntoForm, updateRowField } from "./form-changes.js";
import { renderAll } from "./page-render.js";
import { app } from "./state.js";
import { openFormPage } from "./test-form.js";
import { closePage, showTab } from "./test-page.js";

let elements;

beforeEach(async () => {
  ({ elements } = await openFormPage());
});

afterEach(closePage);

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
