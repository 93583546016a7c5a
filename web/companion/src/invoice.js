// Numbering and the invoice a filled form becomes. Pure functions over the form's values.
import { DEFAULT_INVOICE_PREFIX } from "./document.js";
import { generateId, isEmpty, parseAmount, positiveQuantity, round2, textOrEmpty } from "./values.js";
/** @import { AppState, Invoice, Line, Row } from "./types" */

// "FAC-2024-0012": prefix, the issue date's year, the global counter on four digits at least.
/**
 * @param {unknown} prefix
 * @param {string} issueDate
 * @param {number} counter
 */
export function buildInvoiceNumber(prefix, issueDate, counter) {
  const usedPrefix = isEmpty(prefix) ? DEFAULT_INVOICE_PREFIX : String(prefix);
  const date = new Date(`${issueDate}T12:00:00`);
  const year = Number.isNaN(date.getTime()) ? String(issueDate).slice(0, 4) : date.getFullYear();
  return `${usedPrefix}-${year}-${String(counter).padStart(4, "0")}`;
}

// The counter the next invoice takes: at least 1.
/** @param {Pick<AppState, "nextInvoiceNumber"> | null | undefined} data */
export function nextCounter(data) {
  const stored = isEmpty(data?.nextInvoiceNumber) ? 1 : Number(data?.nextInvoiceNumber);
  return Number.isFinite(stored) ? Math.max(1, stored) : 1;
}

// A row is worth saving when it has a description and an amount above 0.
/** @param {Row[]} rows */
export function validRows(rows) {
  return rows.filter((row) => row.description.trim() && parseAmount(row.amountText) > 0);
}

/**
 * @param {Row} row
 * @returns {Line}
 */
export function lineFromRow(row) {
  /** @type {Line} */
  const line = {
    id: generateId("line"),
    description: row.description.trim(),
    priceExpression: row.amountText,
    price: round2(parseAmount(row.amountText)),
    qty: positiveQuantity(isEmpty(row.qty) ? 1 : row.qty),
  };
  const unit = textOrEmpty(row.unit).trim();
  if (unit) line.unit = unit;
  return line;
}

// The total the form shows: every row counts, also one a save would drop.
/** @param {Row[]} rows */
export function formTotal(rows) {
  return round2(rows.reduce((sum, row) => sum + parseAmount(row.amountText) * positiveQuantity(row.qty), 0));
}

/**
 * @param {object} fields
 * @param {string} fields.number
 * @param {string} fields.clientId
 * @param {string} fields.issueDate
 * @param {string} fields.dueDate
 * @param {string} fields.notes
 * @param {Line[]} fields.lines
 * @param {string} fields.createdAt
 * @param {string} [fields.id]
 * @returns {Invoice}
 */
export function buildInvoice({
  number,
  clientId,
  issueDate,
  dueDate,
  notes,
  lines,
  createdAt,
  id = generateId("inv"),
}) {
  const totalHT = round2(lines.reduce((sum, line) => sum + line.price * line.qty, 0));
  /** @type {Pick<Invoice, "id" | "invoiceNumber" | "clientId" | "issueDate" | "dueDate" | "notes">} */
  const invoice = {
    id,
    invoiceNumber: number,
    clientId,
    issueDate,
    dueDate,
  };
  const trimmedNotes = textOrEmpty(notes).trim();
  if (trimmedNotes) invoice.notes = trimmedNotes;
  return Object.assign(invoice, {
    lineItems: lines,
    payments: [],
    invoiceImages: [],
    total: totalHT,
    paidAmount: 0,
    remainingAmount: totalHT,
    paymentStatus: "unpaid",
    isSeen: false,
    createdAt,
    updatedAt: createdAt,
    tvaEnabled: false,
    tvaRate: 0,
    totalHT,
    tvaAmount: 0,
  });
}
