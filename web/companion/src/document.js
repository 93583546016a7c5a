// Normalisation of a fetched document into the page's working copy: lenient and trusting.
// Gaps are filled, loose values become texts and numbers, unknown invoice keys pass
// through, stored totals are kept; only the payment status is always derived again.
import {
  compareFrench,
  compareLocale,
  generateId,
  isEmpty,
  normalizeLookupValue,
  nowIso,
  parseAmount,
  positiveQuantity,
  round2,
  textOrEmpty,
  todayDate,
} from "./values.js";

/** @import { AppState, Client, Invoice, Line, Service } from "./types" */

/** A stored record as fetched: any keys, any values. @typedef {Record<string, unknown>} Fields */

export const DEFAULT_BUSINESS_NAME = "Quorix Telu";
export const DEFAULT_INVOICE_PREFIX = "FAC";

/**
 * @param {unknown} value
 * @returns {value is Fields}
 */
function isObject(value) {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}

// Entries that are not objects read as records without fields.
/**
 * @param {unknown} value
 * @returns {Fields}
 */
function fieldsOf(value) {
  return isObject(value) ? value : {};
}

/**
 * @param {unknown} value
 * @returns {unknown[]}
 */
function listOf(value) {
  return Array.isArray(value) ? value : [];
}

// Null entries are leftovers of broken writes: they are dropped rather than turned into
// blank records or allowed to stop the sync.
/** @param {unknown} value */
function presentEntries(value) {
  return listOf(value).filter((entry) => entry !== null && entry !== undefined);
}

/**
 * @param {unknown} value
 * @param {number} fallback
 */
function numberOr(value, fallback) {
  return isEmpty(value) ? fallback : Number(value);
}

// The number a count field holds, or the fallback when it is empty or not a finite number.
/**
 * @param {unknown} value
 * @param {number} fallback
 */
function finiteNumberOr(value, fallback) {
  const number = numberOr(value, fallback);
  return Number.isFinite(number) ? number : fallback;
}

// The price a stored line stands for: its stored price, else what the calculator reads in
// its price text.
/** @param {{ price?: unknown, priceExpression?: unknown }} line */
function storedLinePrice(line) {
  if (!isEmpty(line.price)) return round2(line.price);
  return parseAmount(line.priceExpression);
}

/**
 * @param {unknown} input
 * @param {string} fallbackTime
 * @returns {Client}
 */
export function normalizeClient(input, fallbackTime) {
  const client = fieldsOf(input);
  /** @type {Omit<Client, "createdAt"> & { createdAt?: string }} */
  const normalized = {
    id: isEmpty(client.id) ? generateId("cli") : String(client.id),
    fullName: textOrEmpty(client.fullName).trim(),
    phone: textOrEmpty(client.phone).trim(),
    city: textOrEmpty(client.city).trim(),
    address: textOrEmpty(client.address).trim(),
  };
  if ("notes" in client) normalized.notes = client.notes;
  normalized.createdAt = isEmpty(client.createdAt) ? fallbackTime : String(client.createdAt);
  return /** @type {Client} */ (normalized);
}

/**
 * @param {unknown} input
 * @param {string} fallbackTime
 * @returns {Service}
 */
export function normalizeService(input, fallbackTime) {
  const service = fieldsOf(input);
  return {
    id: isEmpty(service.id) ? generateId("srv") : String(service.id),
    name: textOrEmpty(service.name).trim(),
    defaultPrice: round2(service.defaultPrice),
    defaultQty: numberOr(service.defaultQty, 1),
    defaultUnit: textOrEmpty(service.defaultUnit),
    defaultNote: textOrEmpty(service.defaultNote),
    createdAt: isEmpty(service.createdAt) ? fallbackTime : String(service.createdAt),
  };
}

/**
 * @param {unknown} input
 * @returns {Line}
 */
export function normalizeLine(input) {
  const line = fieldsOf(input);
  const price = storedLinePrice(line);
  return {
    id: isEmpty(line.id) ? generateId("line") : String(line.id),
    description: textOrEmpty(line.description),
    priceExpression: isEmpty(line.priceExpression) ? String(price) : String(line.priceExpression),
    price,
    qty: positiveQuantity(numberOr(line.qty, 1)),
    unit: textOrEmpty(line.unit),
    note: textOrEmpty(line.note),
  };
}

/** @param {unknown[]} payments */
function paymentAmountSum(payments) {
  return payments.reduce((/** @type {number} */ sum, payment) => sum + (Number(fieldsOf(payment).amount) || 0), 0);
}

/**
 * @param {number} remainingAmount
 * @param {number} paidAmount
 */
export function derivePaymentStatus(remainingAmount, paidAmount) {
  if (remainingAmount <= 0) return "paid";
  return paidAmount > 0 ? "partial" : "unpaid";
}

/**
 * @param {unknown} input
 * @param {string} fallbackTime
 * @returns {Invoice}
 */
export function normalizeInvoice(input, fallbackTime) {
  const stored = fieldsOf(input);
  const lineItems = presentEntries(stored.lineItems).map(normalizeLine);
  const payments = listOf(stored.payments);
  const total = isEmpty(stored.total)
    ? round2(lineItems.reduce((sum, line) => sum + line.price * line.qty, 0))
    : round2(stored.total);
  const paidAmount = isEmpty(stored.paidAmount) ? round2(paymentAmountSum(payments)) : round2(stored.paidAmount);
  const remainingAmount =
    stored.remainingAmount === undefined || stored.remainingAmount === null
      ? Math.max(0, round2(total - paidAmount))
      : Math.max(0, round2(stored.remainingAmount));
  return {
    ...stored,
    id: isEmpty(stored.id) ? generateId("inv") : String(stored.id),
    invoiceNumber: textOrEmpty(stored.invoiceNumber),
    clientId: textOrEmpty(stored.clientId),
    issueDate: isEmpty(stored.issueDate) ? todayDate() : String(stored.issueDate),
    dueDate: textOrEmpty(stored.dueDate),
    notes: textOrEmpty(stored.notes),
    lineItems,
    payments,
    invoiceImages: listOf(stored.invoiceImages),
    total,
    paidAmount,
    remainingAmount,
    paymentStatus: derivePaymentStatus(remainingAmount, paidAmount),
    createdAt: isEmpty(stored.createdAt) ? fallbackTime : String(stored.createdAt),
    updatedAt: isEmpty(stored.updatedAt) ? fallbackTime : String(stored.updatedAt),
  };
}

// One service per lookup key: the stored services first (the first of a key wins), then one
// for each line description not seen yet, walking the newest invoices first.
/**
 * @param {Service[]} existingServices
 * @param {Invoice[]} invoices
 * @returns {Service[]}
 */
export function ensureServiceMemory(existingServices, invoices) {
  const seen = new Set();
  const services = [];
  for (const service of existingServices) {
    const name = textOrEmpty(service.name).trim();
    if (!name) continue;
    const key = normalizeLookupValue(name);
    if (seen.has(key)) continue;
    seen.add(key);
    services.push(normalizeService({ ...service, name }, service.createdAt));
  }
  for (const invoice of invoices) {
    for (const line of invoice.lineItems) {
      const name = textOrEmpty(line.description).trim();
      if (!name) continue;
      const key = normalizeLookupValue(name);
      if (seen.has(key)) continue;
      seen.add(key);
      services.push({
        id: generateId("srv"),
        name,
        defaultPrice: storedLinePrice(line),
        defaultQty: numberOr(line.qty, 1),
        defaultUnit: textOrEmpty(line.unit),
        defaultNote: textOrEmpty(line.note),
        createdAt: textOrEmpty(invoice.createdAt),
      });
    }
  }
  return services.sort((a, b) => compareFrench(a.name, b.name));
}

/**
 * @param {unknown} raw
 * @param {WeakMap<object, Fields>} [origins]  told, for each invoice and client made from a
 *   stored record, that record
 * @returns {AppState}
 */
export function normalizeState(raw, origins) {
  const source = fieldsOf(raw);
  const normalizationTime = nowIso();
  const storedSettings = fieldsOf(source.settings);
  const { businessName, invoicePrefix, ...otherSettings } = storedSettings;
  const settings = {
    businessName: "businessName" in storedSettings ? businessName : DEFAULT_BUSINESS_NAME,
    invoicePrefix: "invoicePrefix" in storedSettings ? invoicePrefix : DEFAULT_INVOICE_PREFIX,
    ...otherSettings,
  };

  /**
   * @template T
   * @param {(entry: unknown, fallbackTime: string) => T} normalize
   * @returns {(entry: unknown) => T}
   */
  const remembered = (normalize) => (entry) => {
    const record = normalize(entry, normalizationTime);
    if (origins && isObject(entry)) origins.set(/** @type {object} */ (record), entry);
    return record;
  };
  const invoices = listOf(source.invoices)
    .map(remembered(normalizeInvoice))
    .sort((a, b) => compareLocale(b.issueDate, a.issueDate));
  const storedServices = presentEntries(source.services).map((service) => normalizeService(service, normalizationTime));
  const clients = presentEntries(source.clients).map(remembered(normalizeClient));

  return {
    version: finiteNumberOr(source.version, 1),
    settings,
    clients,
    services: ensureServiceMemory(storedServices, invoices),
    invoices,
    nextInvoiceNumber: Math.max(finiteNumberOr(source.nextInvoiceNumber, 1), invoices.length + 1),
  };
}
