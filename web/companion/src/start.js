// Start-up of the companion page: the element map, the controls' wiring, the interval and
// the first session check.
import { runAfterSaveAction } from "./after-save.js";
import {
  addRow,
  duplicateInvoiceIntoForm,
  hydrateFormFromState,
  removeRow,
  resetForm,
  setDueDate,
  setIssueDate,
  updateRowField,
} from "./form-changes.js";
import { renderClientSuggestions, renderServiceSuggestions, tryApplyClientSuggestion } from "./form-suggestions.js";
import { createInvoiceFromForm } from "./invoice-save.js";
import { startKeeper } from "./keeper-link.js";
import { startLiveSync, stopLiveSync } from "./live.js";
import {
  markInvoicePaid,
  quickAddClient,
  removeInvoice,
  renderLists,
  searchInvoices,
  showList,
  turnPage,
  useClientInForm,
} from "./lists.js";
import { outputHandler } from "./outputs.js";
import { renderAll, setListsRenderer } from "./page-render.js";
import { pairAndConnect } from "./pairing.js";
import {
  clearToken,
  closePairOverlay,
  loadDiagnostics,
  openPairOverlay,
  readQueryCode,
  readStoredToken,
  validateToken,
} from "./session.js";
import { app } from "./state.js";
import { registerPwaSupport, requestSync, setRedraw, startAutoSync, synchronizeState } from "./sync.js";
import { activateTab, elements, lookupElements, setConnectionState, setSyncStatus, toast } from "./ui.js";
/** @import { TabName } from "./types" */

/**
 * @template {keyof HTMLElementEventMap} K
 * @param {HTMLElement | null} element
 * @param {K} type
 * @param {(event: HTMLElementEventMap[K]) => unknown} handler
 */
function on(element, type, handler) {
  if (element) element.addEventListener(type, handler);
}

// A click inside a button that carries the attribute, answered with the attribute's value.
/**
 * @param {HTMLElement} container
 * @param {string} attribute
 * @param {(value: string, button: Element) => unknown} handler
 */
function delegate(container, attribute, handler) {
  on(container, "click", (event) => {
    const button = /** @type {Element} */ (event.target).closest(`button[${attribute}]`);
    // The selector makes sure the button carries the attribute.
    if (button && container.contains(button)) handler(/** @type {string} */ (button.getAttribute(attribute)), button);
  });
}

/** @type {Record<string, (invoiceId: string) => unknown>} */
const INVOICE_ACTIONS = {
  duplicate: duplicateInvoiceIntoForm,
  paid: markInvoicePaid,
  delete: removeInvoice,
};

/**
 * @param {string} action
 * @param {string | null} invoiceId
 */
function runInvoiceAction(action, invoiceId) {
  if (!invoiceId) return;
  const handler = INVOICE_ACTIONS[action] || outputHandler(action);
  if (handler) handler(invoiceId);
}

function bindFormEvents() {
  on(elements.issueDateInput, "change", () => setIssueDate(elements.issueDateInput.value));
  on(elements.dueDateInput, "change", () => setDueDate(elements.dueDateInput.value));
  on(elements.clientNameInput, "input", () => {
    app.form.clientName = elements.clientNameInput.value;
    renderClientSuggestions();
  });
  const applySuggestion = () => tryApplyClientSuggestion(elements.clientNameInput.value);
  on(elements.clientNameInput, "change", applySuggestion);
  on(elements.clientNameInput, "blur", applySuggestion);
  on(elements.clientPhoneInput, "input", () => {
    app.form.clientPhone = elements.clientPhoneInput.value;
  });
  on(elements.clientCityInput, "input", () => {
    app.form.clientCity = elements.clientCityInput.value;
  });
  on(elements.notesInput, "input", () => {
    app.form.notes = elements.notesInput.value;
  });
  on(elements.addLineBtn, "click", addRow);
  on(elements.lineRows, "input", (event) => {
    const input = /** @type {HTMLInputElement} */ (event.target);
    const field = input.getAttribute("data-field");
    const row = input.closest("[data-row-id]");
    if (field && row) updateRowField(/** @type {string} */ (row.getAttribute("data-row-id")), field, input.value);
  });
  delegate(elements.lineRows, "data-remove-row", (rowId) => removeRow(rowId));
  on(elements.lineRows, "focusin", (event) => {
    const input = /** @type {HTMLInputElement} */ (event.target);
    if (input.getAttribute("data-field") === "description") renderServiceSuggestions(input.value);
  });
  on(elements.createInvoiceBtn, "click", createInvoiceFromForm);
  on(elements.clearFormBtn, "click", () => {
    resetForm({ keepClient: true });
    toast("Formulaire vide.");
  });
  on(elements.afterSaveWhatsappBtn, "click", () => runAfterSaveAction("whatsapp"));
  on(elements.afterSaveEmailBtn, "click", () => runAfterSaveAction("email"));
  on(elements.afterSaveShareBtn, "click", () => runAfterSaveAction("share"));
  on(elements.afterSavePrintBtn, "click", () => runAfterSaveAction("print"));
}

function bindListEvents() {
  on(elements.invoiceSearchInput, "input", searchInvoices);
  on(elements.invoicesPrevBtn, "click", () => turnPage("invoices", -1));
  on(elements.invoicesNextBtn, "click", () => turnPage("invoices", 1));
  on(elements.clientsPrevBtn, "click", () => turnPage("clients", -1));
  on(elements.clientsNextBtn, "click", () => turnPage("clients", 1));
  delegate(elements.invoicesList, "data-invoice-action", (action, button) =>
    runInvoiceAction(action, button.getAttribute("data-invoice-id")),
  );
  on(elements.quickAddClientBtn, "click", quickAddClient);
  delegate(elements.clientsList, "data-use-client", (clientId) => {
    if (clientId) useClientInForm(clientId);
  });
}

function bindPairingEvents() {
  on(elements.openPairingBtn, "click", () => openPairOverlay("Reappairage demande."));
  on(elements.clearTokenBtn, "click", () => {
    clearToken();
    openPairOverlay("Session mobile supprimee. Appairez de nouveau.");
  });
  on(elements.pairConnectBtn, "click", pairAndConnect);
  on(elements.pairReloadBtn, "click", loadDiagnostics);
  for (const input of [elements.pairCodeInput, elements.pairPinInput]) {
    on(input, "keydown", (event) => {
      if (event.key !== "Enter") return;
      event.preventDefault();
      pairAndConnect();
    });
  }
}

export function bindEvents() {
  for (const button of elements.navButtons) {
    on(button, "click", () => {
      const tabName = /** @type {TabName} */ (button.getAttribute("data-tab-target"));
      activateTab(tabName);
      showList(tabName);
    });
  }
  on(elements.syncBtn, "click", () =>
    synchronizeState("synchronisation manuelle", { force: true, forceOverlay: true, wholeDocument: true }),
  );
  bindFormEvents();
  bindListEvents();
  bindPairingEvents();
  window.addEventListener("focus", () => requestSync("focus"));
  document.addEventListener("visibilitychange", () => {
    if (!document.hidden) requestSync("visible");
  });
  window.addEventListener("online", () => requestSync("online"));
  window.addEventListener("pagehide", stopLiveSync);
  window.addEventListener("beforeunload", stopLiveSync);
}

export async function initializeApp() {
  setConnectionState(false, "Connexion au desktop...", "warning");
  setSyncStatus("Preparation de la session...", "warning");
  app.token = readStoredToken();
  await loadDiagnostics();
  if (app.token) {
    if (await validateToken()) {
      await synchronizeState("connexion", { force: true, silent: true });
      startLiveSync();
      closePairOverlay();
      return;
    }
    clearToken();
  }
  openPairOverlay("Appairez ce telephone pour continuer.");
}

// `scriptText`: the page's own script, which also runs the document's keeper in a worker.
/** @param {string} [scriptText] */
export function startCompanion(scriptText) {
  startKeeper(scriptText);
  lookupElements(document);
  setRedraw(() => {
    hydrateFormFromState();
    renderAll();
  });
  setListsRenderer(renderLists);
  const queryCode = readQueryCode(location.search);
  if (queryCode) elements.pairCodeInput.value = queryCode;
  bindEvents();
  registerPwaSupport();
  startAutoSync();
  initializeApp();
}
