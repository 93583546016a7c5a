// Saving the form as a new invoice: the checks that refuse it, the change sent to the
// desktop, and the form made ready for the next one.
import { resetForm } from "./form-changes.js";
import { tryApplyClientSuggestion } from "./form-suggestions.js";
import {
  INVALID_AMOUNT_MESSAGE,
  INVALID_DATE_MESSAGE,
  drawnRow,
  hasInvalidAmount,
  invalidDateInput,
  renderRows,
  showDateMessage,
} from "./form-view.js";
import { lineFromRow, validRows } from "./invoice.js";
import { renderAll } from "./page-render.js";
import { app } from "./state.js";
import { commitChange } from "./sync.js";
import { activateTab, toast } from "./ui.js";
import { generateId, nowIso, todayDate } from "./values.js";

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
  // A date outside 1900-2099 is a year typed short or half typed, never stored.
  const wrongDate = invalidDateInput();
  if (wrongDate) {
    showDateMessage();
    activateTab("new");
    toast(INVALID_DATE_MESSAGE, "error");
    wrongDate.focus();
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
