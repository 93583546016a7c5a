// The suggestions under the form's fields, and what a typed client or service brings in from
// the document's own.
import { html } from "../../desktop/print/html.ts";
import { renderFormFields } from "./form-view.js";
import { findBestClientMatch, findBestServiceMatch, suggestedClients, suggestedServices } from "./matching.js";
import { app } from "./state.js";
import { elements, setMarkup } from "./ui.js";
import { formatMoney, isEmpty, readPrice, round2 } from "./values.js";
/** @import { Row } from "./types" */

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
export function focusedDescription() {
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

// A typed description that names a catalogue service brings in its defaults, unless the
// row already holds an amount; a text the calculator cannot read stays for the user to mend.
/** @param {Row} row */
export function applyServiceDefaults(row) {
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
