// The "Nouvelle facture" tab: the form's fields and line rows, the live total, saving an
// invoice, duplicating one into the form, and the block offered after a save.
import { html } from "../../desktop/print/html.ts";
import { DEFAULT_BUSINESS_NAME } from "./document.js";
import { buildInvoiceNumber, formTotal, lineFromRow, nextCounter, validRows } from "./invoice.js";
import { findBestClientMatch, findBestServiceMatch, suggestedClients, suggestedServices } from "./matching.js";
import { invoiceOutputs, outputHandler } from "./outputs.js";
import { app, createForm, createRow, findClient, findInvoice } from "./state.js";
import { commitChange } from "./sync.js";
import { activateTab, elements, preservingFocus, setMarkup, toast } from "./ui.js";
import {
  formatMoney,
  generateId,
  isEmpty,
  nowIso,
  parseAmount,
  positiveQuantity,
  readPrice,
  round2,
  textOrEmpty,
  todayDate,
} from "./values.js";
/** @import { Invoice, Line, Row } from "./types" */

// Sets a field's value only when it differs, so a caret in it does not jump.
/**
 * @param {HTMLInputElement | HTMLTextAreaElement | null} input
 * @param {string} value
 */
function setFieldValue(input, value) {
  if (input && input.value !== value) input.value = value;
}

export function hydrateFormFromState() {
  if (!app.data) return;
  if (!app.form.issueDate) app.form.issueDate = todayDate();
  if (!app.form.rows.length) app.form.rows = [createRow()];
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

const hasInvalidAmount = (/** @type {Row} */ row) => !readPrice(row.amountText).isValid;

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

// Suggestions offered under a field: enough to choose from, few enough for a page that holds
// thousands of clients and services.
export const SUGGESTIONS_SHOWN = 30;

// The clients that what is typed in "Client" may stand for.
export function renderClientSuggestions() {
  const options = suggestedClients(elements.clientNameInput.value, SUGGESTIONS_SHOWN).map((client) => {
    let label = client.fullName;
    if (client.phone) label += ` - ${client.phone}`;
    if (client.city) label += ` - ${client.city}`;
    return html`<option value="${client.fullName}" label="${label}"></option>`;
  });
  setMarkup(elements.clientSuggestions, html`${options}`);
}

// The text of the line description being typed in, if any.
function focusedDescription() {
  const focused = typeof document !== "undefined" ? document.activeElement : null;
  return focused instanceof HTMLInputElement && focused.getAttribute("data-field") === "description"
    ? focused.value
    : "";
}

// The services whose name holds the description being typed.
/** @param {string} [description] */
export function renderServiceSuggestions(description = "") {
  const options = suggestedServices(description, SUGGESTIONS_SHOWN).map((service) => {
    const label = `${service.name || "Service"} - ${formatMoney(service.defaultPrice)}`;
    return html`<option value="${service.name}" label="${label}"></option>`;
  });
  setMarkup(elements.serviceSuggestions, html`${options}`);
}

// The last invoice this form made, while it is still in the copy.
export function currentQuickInvoiceId() {
  if (!app.data || !app.lastCreatedInvoiceId) return "";
  if (!findInvoice(app.lastCreatedInvoiceId)) {
    app.lastCreatedInvoiceId = "";
    return "";
  }
  return app.lastCreatedInvoiceId;
}

/** @param {string} invoiceId */
function shareContextExists(invoiceId) {
  const context = invoiceOutputs.invoiceShareContext;
  return context ? Boolean(context(invoiceId)) : Boolean(findInvoice(invoiceId));
}

/** @type {Record<string, "afterSaveWhatsappBtn" | "afterSaveEmailBtn" | "afterSaveShareBtn" | "afterSavePrintBtn">} */
const AFTER_SAVE_BUTTONS = {
  whatsapp: "afterSaveWhatsappBtn",
  email: "afterSaveEmailBtn",
  share: "afterSaveShareBtn",
  print: "afterSavePrintBtn",
};

export function renderAfterSaveActions() {
  const invoiceId = currentQuickInvoiceId();
  const block = elements.afterSaveActions;
  if (!app.data || !invoiceId || !shareContextExists(invoiceId)) {
    block.classList.add("hidden");
    return;
  }
  const invoice = /** @type {Invoice} */ (findInvoice(invoiceId)); // its share context was found above
  elements.afterSaveLabel.textContent = `Derniere facture: ${invoice.invoiceNumber || "Facture"}`;
  for (const [action, id] of Object.entries(AFTER_SAVE_BUTTONS)) {
    if (elements[id]) elements[id].hidden = !outputHandler(action);
  }
  block.classList.remove("hidden");
}

/** @param {string} action */
export function runAfterSaveAction(action) {
  const invoiceId = currentQuickInvoiceId();
  if (!invoiceId) {
    toast("Aucune facture recente.", "error");
    return;
  }
  const handler = outputHandler(action);
  if (handler) handler(invoiceId);
}

// The client fields take the best match for what was typed, keeping a field the match
// leaves empty.
/** @param {unknown} query */
export function tryApplyClientSuggestion(query) {
  const match = findBestClientMatch(query);
  if (!match) return;
  app.form.clientName = match.fullName || app.form.clientName;
  app.form.clientPhone = match.phone || app.form.clientPhone;
  app.form.clientCity = match.city || app.form.clientCity;
  renderFormFields();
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

// A typed description that names a catalogue service brings in its defaults, unless the
// row already holds an amount; a text the calculator cannot read stays for the user to mend.
/** @param {Row} row */
function applyServiceDefaults(row) {
  const service = findBestServiceMatch(row.description);
  const typed = readPrice(row.amountText);
  if (!service || !typed.isValid || typed.amount !== 0) return false;
  row.amountText = String(round2(service.defaultPrice));
  if (!row.unit && service.defaultUnit) row.unit = String(service.defaultUnit);
  if ((isEmpty(row.qty) || row.qty === 1) && !isEmpty(service.defaultQty)) {
    const quantity = Number(service.defaultQty);
    row.qty = quantity && !Number.isNaN(quantity) ? quantity : 1;
  }
  return true;
}

/** @param {string} rowId */
function drawnRow(rowId) {
  return Array.from(elements.lineRows.querySelectorAll("article[data-row-id]")).find(
    (article) => article.getAttribute("data-row-id") === rowId,
  );
}

// Shows or hides the row's amount message as the user types, without redrawing the row.
/** @param {Row} row */
function showAmountMessage(row) {
  const article = drawnRow(row.id);
  if (!article) return;
  const invalid = hasInvalidAmount(row);
  article.querySelector('[data-field="amount"]')?.setAttribute("aria-invalid", String(invalid));
  const message = /** @type {HTMLElement | null} */ (article.querySelector("[data-amount-message]"));
  if (message) message.hidden = !invalid;
}

// Keeps the row's own subtotal in step with what is typed, without redrawing the row.
/** @param {Row} row */
function showRowSubtotal(row) {
  const subtotal = drawnRow(row.id)?.querySelector(".line-total");
  if (subtotal) subtotal.textContent = `Sous-total: ${formatMoney(rowSubtotal(row))}`;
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

export function renderAll() {
  renderInvoicePreview();
  renderFormFields();
  renderRows();
  renderAfterSaveActions();
  renderClientSuggestions();
  renderServiceSuggestions(focusedDescription());
  renderListsHook();
  updateTotalsPreview();
}

/** @type {() => void} */
let renderListsHook = () => {};

// The lists and the settings panel, drawn by renderAll between the form and the total.
/** @param {() => void} renderer */
export function setListsRenderer(renderer) {
  renderListsHook = renderer;
}

export async function createInvoiceFromForm() {
  if (!app.data) {
    toast("Aucun etat charge.", "error");
    return;
  }
  tryApplyClientSuggestion(app.form.clientName);
  const clientName = app.form.clientName.trim();
  if (!clientName) {
    toast("Nom client requis.", "error");
    activateTab("new");
    return;
  }
  // An amount the calculator cannot read is refused, not dropped or read some other way.
  const unreadable = app.form.rows.findIndex(hasInvalidAmount);
  if (unreadable >= 0) {
    refuseUnreadableAmount(unreadable);
    return;
  }
  const rows = validRows(app.form.rows);
  if (!rows.length) {
    toast("Ajoutez au moins une ligne avec montant.", "error");
    activateTab("new");
    return;
  }

  const invoiceId = generateId("inv");
  const outcome = await commitChange("facture enregistree", {
    type: "create-invoice",
    invoiceId,
    client: { name: clientName, phone: app.form.clientPhone, city: app.form.clientCity },
    issueDate: app.form.issueDate || todayDate(),
    dueDate: app.form.dueDate || "",
    notes: app.form.notes,
    lines: rows.map(lineFromRow),
    createdAt: nowIso(),
  });
  if (!outcome.saved) {
    // The form keeps what was typed, for a retry once the desktop answers.
    renderAll();
    return;
  }
  app.lastCreatedInvoiceId = invoiceId;
  resetForm({ keepClient: true });
  renderAll();
  activateTab("new");
  toast(`Facture ${outcome.invoiceNumber} enregistree. Partagez ou imprimez ci-dessous.`);
}

/** @param {number} index */
function refuseUnreadableAmount(index) {
  renderRows();
  activateTab("new");
  toast(`Ligne ${index + 1}: ${INVALID_AMOUNT_MESSAGE}`, "error");
  const field = drawnRow(app.form.rows[index].id)?.querySelector('[data-field="amount"]');
  if (field instanceof HTMLElement) field.focus();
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
