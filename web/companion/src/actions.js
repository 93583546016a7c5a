// The phone's changes to the document, kept as the actions they were so that a change can be
// made again on a newer document when the desktop wrote in between: a new invoice takes the
// counter of the document it lands in, a payment the amount still due there.
// Each action gives a new document and leaves the one it was given as it was (records that
// did not change are shared), or says in French why it cannot be made.
import { buildInvoice, buildInvoiceNumber, nextCounter } from "./invoice.js";
import { ensureClient, upsertServiceMemory } from "./matching.js";
import { nowIso, round2, textOrEmpty } from "./values.js";
import { amountsAsSaved } from "./written.js";
/** @import { Action, AppState, Invoice } from "./types" */

/** @typedef {{ data: AppState, invoiceNumber?: string } | { refused: string }} ActionOutcome */
/** For each record of the document, the stored record it was read from. @typedef {WeakMap<object, Record<string, unknown>>} Origins */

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
 * Paid in full pays what the saved invoice will count as due: the desktop totals it again from its
 * lines and payments, so a stored remaining amount that disagrees with them would leave it unpaid.
 * @param {AppState} data
 * @param {Extract<Action, { type: "mark-paid" }>} action
 * @param {Origins} [origins]
 * @returns {ActionOutcome}
 */
function markPaid(data, action, origins) {
  const index = invoiceIndex(data, action.invoiceId);
  const number = textOrEmpty(action.invoiceNumber);
  if (index < 0) return { refused: `Facture ${number} supprimee sur le desktop: paiement non enregistre.` };
  const invoice = data.invoices[index];
  if (round2(invoice.remainingAmount) <= 0) return { refused: `Facture ${number} deja payee sur le desktop.` };
  const saved = amountsAsSaved(origins?.get(invoice) ?? invoice);
  const amount = saved.remainingAmount;
  const payments = Array.isArray(invoice.payments) ? invoice.payments : [];
  const payment = { id: action.paymentId, invoiceId: invoice.id, amount, method: "cash", createdAt: action.paidAt };
  return {
    data: withInvoice(data, index, {
      ...invoice,
      // Nothing due by its lines and payments: it ends paid, without a payment of nothing.
      payments: amount > 0 ? [...payments, payment] : payments,
      paidAmount: round2(saved.paidAmount + amount),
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
 * @param {Origins} [origins]  the records `data` was read from, as they are stored
 * @returns {ActionOutcome}
 */
export function applyAction(data, action, origins) {
  switch (action.type) {
    case "create-invoice":
      return createInvoice(data, action);
    case "mark-paid":
      return markPaid(data, action, origins);
    case "delete-invoice":
      return deleteInvoice(data, action);
    case "add-client":
      return addClient(data, action);
    default:
      return { refused: "Modification inconnue." };
  }
}
