// Changes to the form's data as the user edits it: rows added, removed and typed in, a fresh
// form, and an invoice duplicated into it.
import { applyServiceDefaults, renderServiceSuggestions } from "./form-suggestions.js";
import {
  renderFormFields,
  renderInvoicePreview,
  renderRows,
  showAmountMessage,
  showDateMessage,
  showRowSubtotal,
  updateTotalsPreview,
} from "./form-view.js";
import { renderAll } from "./page-render.js";
import { app, createForm, createRow, findClient, findInvoice } from "./state.js";
import { activateTab, elements, toast } from "./ui.js";
import { isEmpty, readPrice, round2, textOrEmpty, todayDate } from "./values.js";
/** @import { Line } from "./types" */

export function hydrateFormFromState() {
  if (!app.data) return;
  if (!app.form.issueDate) app.form.issueDate = todayDate();
  if (!app.form.rows.length) app.form.rows = [createRow()];
}

/** @param {{ keepClient?: boolean }} [options] */
export function resetForm(options = {}) {
  const fresh = createForm();
  if (options.keepClient) {
    fresh.clientName = app.form.clientName;
    fresh.clientPhone = app.form.clientPhone;
    fresh.clientCity = app.form.clientCity;
  }
  app.form = fresh;
  renderFormFields();
  renderRows();
  renderInvoicePreview();
  updateTotalsPreview();
  elements.saveHint.textContent = "Pret a enregistrer.";
}

// A date as the field gives it: the issue date is today once cleared, the due date may be empty.
/** @param {string} value */
export function setIssueDate(value) {
  app.form.issueDate = value || todayDate();
  renderInvoicePreview();
  showDateMessage();
}

/** @param {string} value */
export function setDueDate(value) {
  app.form.dueDate = value || "";
  showDateMessage();
}

export function addRow() {
  app.form.rows.push(createRow());
  renderRows();
  updateTotalsPreview();
}

/** @param {string} rowId */
export function removeRow(rowId) {
  app.form.rows = app.form.rows.filter((row) => row.id !== rowId);
  if (!app.form.rows.length) app.form.rows.push(createRow());
  renderRows();
  updateTotalsPreview();
}

/**
 * @param {string} rowId
 * @param {string} field
 * @param {string} value
 */
export function updateRowField(rowId, field, value) {
  const row = app.form.rows.find((candidate) => candidate.id === rowId);
  if (!row) return;
  if (field === "description") {
    row.description = value;
    renderServiceSuggestions(value);
    if (applyServiceDefaults(row)) renderRows();
  } else if (field === "qty") {
    const quantity = Number(value);
    row.qty = Number.isFinite(quantity) && quantity > 0 ? quantity : 1;
  } else if (field === "unit") row.unit = value;
  else if (field === "amount") {
    row.amountText = value;
    showAmountMessage(row);
  }
  if (field === "qty" || field === "amount") showRowSubtotal(row);
  updateTotalsPreview();
}

/** @param {string} invoiceId */
export function duplicateInvoiceIntoForm(invoiceId) {
  if (!app.data) return;
  const invoice = findInvoice(invoiceId);
  if (!invoice) return;
  const client = findClient(invoice.clientId);
  const form = app.form;
  form.clientName = textOrEmpty(client?.fullName);
  form.clientPhone = textOrEmpty(client?.phone);
  form.clientCity = textOrEmpty(client?.city);
  form.issueDate = todayDate();
  form.dueDate = textOrEmpty(invoice.dueDate);
  form.notes = textOrEmpty(invoice.notes);
  const lines = Array.isArray(invoice.lineItems) ? invoice.lineItems : [];
  form.rows = lines.map((line) => ({
    ...createRow(),
    description: textOrEmpty(line.description),
    qty: isEmpty(line.qty) ? 1 : Number(line.qty),
    unit: textOrEmpty(line.unit),
    amountText: duplicatedAmountText(line),
  }));
  if (!form.rows.length) form.rows = [createRow()];
  renderAll();
  activateTab("new");
  toast("Facture chargee dans le formulaire.");
}

// A line's price text as the form should show it: the text typed on the desktop while the
// calculator still reads it as the stored price ("2*150+40" priced 340), else that price.
/** @param {Line} line */
function duplicatedAmountText(line) {
  const typed = textOrEmpty(line.priceExpression);
  const price = round2(line.price);
  const reading = readPrice(typed);
  if (typed && reading.isValid && reading.amount === price) return typed;
  return isEmpty(line.price) ? "" : String(line.price);
}
