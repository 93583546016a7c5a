// Sharing and printing of one invoice (WhatsApp, e-mail, the share sheet, the print page)
// live in their own modules, which register here when the page starts. A button whose
// handler is not registered is not offered.
/** @import { Client, Invoice } from "./types" */

/**
 * @typedef {object} ShareContext
 * @property {Invoice} invoice
 * @property {Client | null} client
 * @property {string} clientName
 * @property {string} businessName
 */

/** @typedef {(invoiceId: string) => unknown} InvoiceOutput */

/**
 * @typedef {object} InvoiceOutputs
 * @property {InvoiceOutput | null} openInvoiceWhatsapp
 * @property {InvoiceOutput | null} openInvoiceEmail
 * @property {InvoiceOutput | null} shareInvoiceFile
 * @property {InvoiceOutput | null} openInvoicePrint
 * @property {((invoiceId: string) => ShareContext | null) | null} invoiceShareContext
 */

/** @type {InvoiceOutputs} */
export const invoiceOutputs = {
  openInvoiceWhatsapp: null,
  openInvoiceEmail: null,
  shareInvoiceFile: null,
  openInvoicePrint: null,
  invoiceShareContext: null,
};

/** @param {Partial<InvoiceOutputs>} handlers */
export function registerInvoiceOutputs(handlers) {
  Object.assign(invoiceOutputs, handlers);
}

// The invoice actions that hand an invoice over, by the action value their buttons carry.
/** @type {{ action: string, label: string, handler: "openInvoiceWhatsapp" | "openInvoiceEmail" | "shareInvoiceFile" | "openInvoicePrint" }[]} */
export const OUTPUT_ACTIONS = [
  { action: "whatsapp", label: "WhatsApp", handler: "openInvoiceWhatsapp" },
  { action: "email", label: "Email", handler: "openInvoiceEmail" },
  { action: "share", label: "Partager fichier", handler: "shareInvoiceFile" },
  { action: "print", label: "Imprimer", handler: "openInvoicePrint" },
];

/**
 * @param {string | null} action
 * @returns {InvoiceOutput | null}
 */
export function outputHandler(action) {
  const entry = OUTPUT_ACTIONS.find((candidate) => candidate.action === action);
  return entry ? invoiceOutputs[entry.handler] : null;
}
