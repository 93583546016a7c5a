// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { setDueDate, setIssueDate } from "./form-changes.js";
import { INVALID_DATE_MESSAGE } from "./form-view.js";
import { createInvoiceFromForm } from "./invoice-save.js";
import { app } from "./state.js";
import { fillForm, nextPut, openFormPage } from "./test-form.js";
import { closePage } from "./test-page.js";

let net;
let elements;

beforeEach(async () => {
  ({ elements, net } = await openFormPage());
});

afterEach(closePage);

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
    const put = await nextPut(net);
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
    (await nextPut(net)).answer(500);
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
    const put = await nextPut(net);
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
    const put = await nextPut(net);
    const sent = JSON.parse(put.body);
    expect(sent.invoices[0].clientId).toBe("client-1");
    expect(sent.clients).toHaveLength(1);
    put.answer(200, {});
    await creating;
  });
});

describe("the form's dates", () => {
  const fields = {
    issue: { set: setIssueDate, input: () => elements.issueDateInput, key: "issueDate" },
    due: { set: setDueDate, input: () => elements.dueDateInput, key: "dueDate" },
  };

  // A date field passes through 0002, 0020 and 0202 while 2026 is typed digit by digit; 26 alone stays 0026.
  it.each([
    ["issue", "0002-12-17"],
    ["issue", "0020-12-17"],
    ["issue", "0202-12-17"],
    ["issue", "0026-12-17"],
    ["issue", "2100-01-01"],
    ["due", "0026-12-17"],
    ["due", "1899-12-31"],
  ])("mark a %s date of %j, refuse it and send nothing, until the date is whole", async (name, date) => {
    const field = fields[name];
    fillForm();
    field.set(date);
    expect(field.input().getAttribute("aria-invalid")).toBe("true");
    expect(elements.dateMessage.hidden).toBe(false);
    expect(elements.dateMessage.textContent).toBe(INVALID_DATE_MESSAGE);
    await createInvoiceFromForm();
    expect(elements.toast.textContent).toBe(INVALID_DATE_MESSAGE);
    expect(document.activeElement).toBe(field.input());
    expect(net.requests).toHaveLength(0);

    field.set("2026-12-17");
    expect(field.input().getAttribute("aria-invalid")).toBe("false");
    expect(elements.dateMessage.hidden).toBe(true);
    const creating = createInvoiceFromForm();
    const put = await nextPut(net);
    expect(JSON.parse(put.body).invoices[0][field.key]).toBe("2026-12-17");
    put.answer(200, {});
    await creating;
  });

  it("take a cleared issue date as today and a cleared due date as none", async () => {
    fillForm();
    setIssueDate("0026-12-17");
    setIssueDate("");
    setDueDate("");
    expect(elements.dateMessage.hidden).toBe(true);
    const creating = createInvoiceFromForm();
    const put = await nextPut(net);
    expect(JSON.parse(put.body).invoices[0]).toMatchObject({ issueDate: "2024-12-31", dueDate: "" });
    put.answer(200, {});
    await creating;
  });
});
