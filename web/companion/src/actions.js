// The phone's changes to the document, kept as the actions they were so that a change can be
// made again on a newer document when the desktop wrote in between: a new invoice takes the
// counter of the document it lands in, a payment the amount still due there.
// Each action gives a new document and leaves the one it was given as it was (records that
// did not change are shared), or says in French why it cannot be made.
import { buildInvoice, buildInvoiceNumber, nextCounter } from "./invoice.js";
import { ensureClient, upsertServiceMemory } from "./matching.js";
import { nowIso, round2, textOrEmpty } from "./values.js";
/** @import { Action, AppState, Invoice } from "./types" */

/** @typedef {{ data: AppState, invoiceNumber?: string } | { refused: string }} ActionOutcome */

/**
 * @param {AppState} data
 * @param {string} invoiceId
 */
function invoiceIndex(data, invoiceId) {
  return data.invoices.findIndex((invoice) => invoice.id === invoiceId);
}

/**
 * @param {AppState} data
 * @param {number} index
 * @param {Invoice} invoice
 */
function withInvoice(data, index, invoice) {
  return { ...data, invoices: data.invoices.map((entry, i) => (i === index ? invoice : entry)) };
}

/**
 * @param {AppState} data
 * @param {Extract<Action, { type: "create-invoice" }>} action
 * @returns {ActionOutcome}
 */
function createInvoice(data, action) {
  const { clients, clientId } = ensureClient(data.clients, { ...action.client, createdAt: action.createdAt });
  const counter = nextCounter(data);
  const invoice = buildInvoice({
    id: action.invoiceId,
    number: buildInvoiceNumber(data.settings?.invoicePrefix, action.issueDate, counter),
    clientId,
    issueDate: action.issueDate,
    dueDate: action.dueDate,
    notes: action.notes,
    lines: action.lines,
    createdAt: action.createdAt,
  });
  return {
    data: {
      ...data,
      clients,
      services: upsertServiceMemory(data.services, action.lines, action.createdAt),
      invoices: [invoice, ...data.invoices],
      nextInvoiceNumber: counter + 1,
    },
    invoiceNumber: invoice.invoiceNumber,
  };
}

/**
 * @param {AppState} data
 * @param {Extract<Action, { type: "mark-paid" }>} action
 * @returns {ActionOutcome}
 */
function markPaid(data, action) {
  const index = invoiceIndex(data, action.invoiceId);
  const number = textOrEmpty(action.invoiceNumber);
  if (index < 0) return { refused: `Facture ${number} supprimee sur le desktop: paiement non enregistre.` };
  const invoice = data.invoices[index];
  const amount = round2(invoice.remainingAmount);
  if (amount <= 0) return { refused: `Facture ${number} deja payee sur le desktop.` };
  const payment = { id: action.paymentId, invoiceId: invoice.id, amount, method: "cash", createdAt: action.paidAt };
  const payments = Array.isArray(invoice.payments) ? invoice.payments : [];
  return {
    data: withInvoice(data, index, {
      ...invoice,
      payments: [...payments, payment],
      paidAmount: round2((Number(invoice.paidAmount) || 0) + amount),
      remainingAmount: 0,
      paymentStatus: "paid",
      updatedAt: nowIso(),
    }),
  };
}

/**
 * @param {AppState} data
 * @param {Extract<Action, { type: "delete-invoice" }>} action
 * @returns {ActionOutcome}
 */
function deleteInvoice(data, action) {
  // Deleted meanwhile elsewhere: what was asked for holds already.
  if (invoiceIndex(data, action.invoiceId) < 0) return { data };
  return { data: { ...data, invoices: data.invoices.filter((invoice) => invoice.id !== action.invoiceId) } };
}

/**
 * @param {AppState} data
 * @param {Extract<Action, { type: "add-client" }>} action
 * @returns {ActionOutcome}
 */
function addClient(data, action) {
  return { data: { ...data, clients: ensureClient(data.clients, action.client).clients } };
}

/**
 * @param {AppState} data
 * @param {Action} action
 * @returns {ActionOutcome}
 */
export function applyAction(data, action) {
  switch (action.type) {
    case "create-invoice":
      return createInvoice(data, action);
    case "mark-paid":
      return markPaid(data, action);
    case "delete-invoice":
      return deleteInvoice(data, action);
    case "add-client":
      return addClient(data, action);
    default:
      return { refused: "Modification inconnue." };
  }
}
