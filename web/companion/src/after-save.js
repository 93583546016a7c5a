// The block offered under the form once it saved an invoice: share, print or send it.
import { invoiceOutputs, outputHandler } from "./outputs.js";
import { app, findInvoice } from "./state.js";
import { elements, toast } from "./ui.js";
/** @import { Invoice } from "./types" */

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
