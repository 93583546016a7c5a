// The page's one state record. Nothing of it survives a reload but the token, which the
// pairing keeps in web storage.
import { generateId, todayDate } from "./values.js";
/** @import { Client, Form, Invoice, PageState, Row } from "./types" */

/** @returns {Row} */
export function createRow() {
  return { id: generateId("row"), description: "", qty: 1, unit: "", amountText: "" };
}

/** @returns {Form} */
export function createForm() {
  return {
    clientName: "",
    clientPhone: "",
    clientCity: "",
    issueDate: todayDate(),
    dueDate: "",
    notes: "",
    rows: [createRow()],
  };
}

/** @returns {PageState} */
function initialState() {
  return {
    token: "",
    connected: false,
    diagnostics: null,
    data: null,
    lastSyncAt: null,
    saveInFlight: false,
    saveQueued: false,
    syncInFlight: false,
    syncQueued: false,
    autoSyncTimerId: 0,
    syncRequestTimerId: 0,
    liveReconnectTimerId: 0,
    liveEvents: null,
    lastCreatedInvoiceId: "",
    // The page of each list on screen, from 0.
    invoicePage: 0,
    clientPage: 0,
    form: createForm(),
  };
}

export const app = initialState();

// Back to the state of a fresh page (tests).
export function resetApp() {
  Object.assign(app, initialState());
}

/**
 * @param {unknown} clientId
 * @returns {Client | undefined}
 */
export function findClient(clientId) {
  if (!app.data) return undefined;
  return app.data.clients.find((client) => client.id === clientId);
}

/**
 * @param {unknown} invoiceId
 * @returns {Invoice | undefined}
 */
export function findInvoice(invoiceId) {
  if (!app.data) return undefined;
  return app.data.invoices.find((invoice) => invoice.id === invoiceId);
}
