// Drawing the "Nouvelle facture" form: its fields, the invoice number it will take, the line
// rows with their amount messages and subtotals, and the live total.
import { html } from "../../desktop/print/html.ts";
import { isPlausibleCalendarDate } from "../../desktop/store/document/dates.ts";
import { DEFAULT_BUSINESS_NAME } from "./document.js";
import { buildInvoiceNumber, formTotal, nextCounter } from "./invoice.js";
import { app } from "./state.js";
import { elements, preservingFocus, setMarkup } from "./ui.js";
import { formatMoney, parseAmount, positiveQuantity, readPrice, round2, textOrEmpty, todayDate } from "./values.js";
/** @import { Row } from "./types" */

// Sets a field's value only when it differs, so a caret in it does not jump.
/**
 * @param {HTMLInputElement | HTMLTextAreaElement | null} input
 * @param {string} value
 */
function setFieldValue(input, value) {
  if (input && input.value !== value) input.value = value;
}

export function renderFormFields() {
  const form = app.form;
  setFieldValue(elements.issueDateInput, form.issueDate || todayDate());
  setFieldValue(elements.dueDateInput, form.dueDate);
  setFieldValue(elements.clientNameInput, form.clientName);
  setFieldValue(elements.clientPhoneInput, form.clientPhone);
  setFieldValue(elements.clientCityInput, form.clientCity);
  setFieldValue(elements.notesInput, form.notes);
  const businessName = app.data ? textOrEmpty(app.data.settings?.businessName) : "";
  setFieldValue(elements.businessNameInput, businessName || DEFAULT_BUSINESS_NAME);
  showDateMessage();
}

// What the date fields say under a date no invoice may take (a year typed as 26 is year 0026,
// and a date field passes through 0002, 0020 and 0202 while 2026 is typed); a save is refused with it.
export const INVALID_DATE_MESSAGE = "Date invalide: annee entre 1900 et 2099.";

// The form's two dates as the fields hold them: the issue date is today when cleared, the due
// date may stay empty.
const dateFields = () => [
  { input: elements.issueDateInput, date: app.form.issueDate || todayDate() },
  { input: elements.dueDateInput, date: app.form.dueDate },
];

const isInvalidDate = (/** @type {string} */ date) => date !== "" && !isPlausibleCalendarDate(date);

/** The first date field whose date no invoice may take, or null. */
export function invalidDateInput() {
  return dateFields().find(({ date }) => isInvalidDate(date))?.input ?? null;
}

// Marks each date field as its date stands, with the message under them while one is invalid.
export function showDateMessage() {
  let invalid = false;
  for (const { input, date } of dateFields()) {
    const wrong = isInvalidDate(date);
    input.setAttribute("aria-invalid", String(wrong));
    invalid ||= wrong;
  }
  elements.dateMessage.textContent = invalid ? INVALID_DATE_MESSAGE : "";
  elements.dateMessage.hidden = !invalid;
}

function currentPrefix() {
  return app.data?.settings?.invoicePrefix;
}

export function renderInvoicePreview() {
  elements.invoicePreview.textContent = app.data
    ? buildInvoiceNumber(currentPrefix(), app.form.issueDate || todayDate(), nextCounter(app.data))
    : "FAC-0000-0000";
}

// What the amount field says under a text the calculator cannot read; a save is refused with it.
export const INVALID_AMOUNT_MESSAGE = "Montant invalide (ex. 150, 1 500,50 ou 2*150+40).";

export const hasInvalidAmount = (/** @type {Row} */ row) => !readPrice(row.amountText).isValid;

const rowSubtotal = (/** @type {Row} */ row) => round2(parseAmount(row.amountText) * positiveQuantity(row.qty));

/**
 * @param {Row} row
 * @param {number} index
 */
function rowMarkup(row, index) {
  const subtotal = rowSubtotal(row);
  const invalid = hasInvalidAmount(row);
  return html`<article class="line-row" data-row-id="${row.id}">
  <div class="line-head"><span>Ligne ${index + 1}</span>
    <button class="btn danger" type="button" data-remove-row="${row.id}">Supprimer</button></div>
  <label class="field"><span class="field-label">Description</span>
    <input class="input" type="text" data-field="description" list="serviceSuggestions" placeholder="Service" value="${row.description}"></label>
  <div class="line-grid">
    <label class="field"><span class="field-label">Qte</span>
      <input class="input" type="number" data-field="qty" min="0.01" step="0.01" value="${String(row.qty || 1)}"></label>
    <label class="field"><span class="field-label">Unite</span>
      <input class="input" type="text" data-field="unit" value="${row.unit}"></label>
  </div>
  <label class="field"><span class="field-label">Montant</span>
    <input class="input" type="text" inputmode="decimal" data-field="amount" placeholder="0.00" aria-invalid="${String(invalid)}" aria-describedby="${row.id}-amount-message" value="${row.amountText}"></label>
  <p class="field-error" id="${row.id}-amount-message" data-amount-message${invalid ? "" : html` hidden`}>${INVALID_AMOUNT_MESSAGE}</p>
  <div class="line-total">Sous-total: ${formatMoney(subtotal)}</div>
</article>`;
}

export function renderRows() {
  preservingFocus(() => setMarkup(elements.lineRows, html`${app.form.rows.map(rowMarkup)}`));
}

export function updateTotalsPreview() {
  elements.totalValue.textContent = formatMoney(formTotal(app.form.rows));
}

/** @param {string} rowId */
export function drawnRow(rowId) {
  return Array.from(elements.lineRows.querySelectorAll("article[data-row-id]")).find(
    (article) => article.getAttribute("data-row-id") === rowId,
  );
}

// Shows or hides the row's amount message as the user types, without redrawing the row.
/** @param {Row} row */
export function showAmountMessage(row) {
  const article = drawnRow(row.id);
  if (!article) return;
  const invalid = hasInvalidAmount(row);
  article.querySelector('[data-field="amount"]')?.setAttribute("aria-invalid", String(invalid));
  const message = /** @type {HTMLElement | null} */ (article.querySelector("[data-amount-message]"));
  if (message) message.hidden = !invalid;
}

// Keeps the row's own subtotal in step with what is typed, without redrawing the row.
/** @param {Row} row */
export function showRowSubtotal(row) {
  const subtotal = drawnRow(row.id)?.querySelector(".line-total");
  if (subtotal) subtotal.textContent = `Sous-total: ${formatMoney(rowSubtotal(row))}`;
}
