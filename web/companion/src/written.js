// The document as the phone writes it back. The page's copy is normalised for the screens
// (every line gets a unit and a note, every invoice a due date and notes...), but the desktop
// loads a phone's document with its own rules and writes it back whole when they change
// anything: 3 MB for a business two years in, after every save of the phone.
// So the records the phone did not change go back exactly as they were read, and those it made
// or changed go in the form the desktop's loading keeps: empty optional texts left out, totals
// summed as the desktop sums them, the catalogue holding a service for every line, invoices
// newest first. The rules below follow the desktop's loading step by step.
import { normalizeClient, normalizeInvoice } from "./document.js";
import { compareFrench, generateId, isEmpty, nowIso } from "./values.js";
/** @import { AppState } from "./types" */

/** A stored record as read: any keys, any values. @typedef {Record<string, unknown>} Fields */

/**
 * The document last read or written and, for each record of the normalised copy made from it,
 * the record it came from.
 * @typedef {{ document: Fields, origins: WeakMap<object, Fields> }} StoredDocument
 */

/** A document about to be written, and the records in it that the phone made or changed.
 * @typedef {StoredDocument & { remade: WeakSet<Fields> }} OutgoingDocument */

/**
 * @param {unknown} value
 * @returns {value is Fields}
 */
function isObject(value) {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}

/** @param {unknown} value */
function listOf(value) {
  return Array.isArray(value) ? value : [];
}

// A number, or a numeric text, that is finite; otherwise the fallback.
/**
 * @param {unknown} value
 * @param {number} fallback
 */
function readNumber(value, fallback) {
  if (typeof value === "number") return Number.isFinite(value) ? value : fallback;
  if (typeof value === "string" && value.trim() !== "") {
    const parsed = Number(value.trim());
    return Number.isFinite(parsed) ? parsed : fallback;
  }
  return fallback;
}

// To the cent, halves toward positive infinity, never -0.
/** @param {number} value */
function roundMoney(value) {
  const rounded = Math.round(value * 100) / 100;
  return rounded === 0 ? 0 : rounded;
}

// A text as shown: a number becomes its digits; anything else empty takes the fallback.
/**
 * @param {unknown} value
 * @param {string} fallback
 */
function displayText(value, fallback) {
  if (typeof value === "string" && value !== "") return value;
  if (typeof value === "number" && Number.isFinite(value) && value !== 0) return String(value);
  return fallback;
}

/** @param {unknown} value */
function trimmedText(value) {
  if (isEmpty(value)) return "";
  return (typeof value === "string" ? value : String(value)).trim();
}

/** @param {unknown} text */
function serviceKey(text) {
  return typeof text === "string" ? text.trim().toLowerCase() : "";
}

/**
 * @param {Fields} line
 * @returns {Fields}
 */
function writtenLine(line) {
  const price = readNumber(line.price, 0);
  /** @type {Fields} */
  const written = {
    id: isEmpty(line.id) ? generateId("line") : line.id,
    description: isEmpty(line.description) ? "" : typeof line.description === "string" ? line.description : "",
    priceExpression: displayText(line.priceExpression, String(price)),
    price,
    qty: readNumber(line.qty, 1),
  };
  const unit = trimmedText(line.unit);
  if (unit) written.unit = unit;
  const note = trimmedText(line.note);
  if (note) written.note = note;
  return written;
}

/** @param {Fields} line */
function lineAmount(line) {
  const qty = readNumber(line.qty ?? 1, 1);
  return roundMoney(readNumber(line.price, 0) * (qty > 0 ? qty : 1));
}

// The six derived keys, as the desktop works them out: each line rounded, then their sum.
/** @param {Fields} invoice */
function desktopTotals(invoice) {
  let linesSum = 0;
  for (const line of listOf(invoice.lineItems)) linesSum += lineAmount(line);
  const totalHT = roundMoney(linesSum);
  const tvaAmount = invoice.tvaEnabled === true ? roundMoney((totalHT * readNumber(invoice.tvaRate, 0)) / 100) : 0;
  const total = roundMoney(totalHT + tvaAmount);
  let paymentsSum = 0;
  for (const payment of listOf(invoice.payments)) paymentsSum += readNumber(payment?.amount, 0);
  const paidAmount = roundMoney(paymentsSum);
  const remainingAmount = Math.max(0, roundMoney(total - paidAmount));
  const paymentStatus =
    remainingAmount === 0 ? "paid" : paidAmount > 0 || invoice.paymentProofImage ? "partial" : "unpaid";
  return { totalHT, tvaAmount, total, paidAmount, remainingAmount, paymentStatus };
}

/**
 * What a saved invoice counts as paid and as still due: the desktop totals it again from its lines
 * and payments when it loads it, whatever amounts were stored with it.
 * @param {Fields} invoice  the invoice as it will be written, or the stored record it comes from
 */
export function amountsAsSaved(invoice) {
  const { paidAmount, remainingAmount } = desktopTotals(invoice);
  return { paidAmount, remainingAmount };
}

/**
 * @param {Fields} invoice
 * @returns {Fields}
 */
function writtenInvoice(invoice) {
  const now = new Date().toISOString();
  const written = {
    ...invoice,
    payments: listOf(invoice.payments),
    invoiceImages: isEmpty(invoice.invoiceImages) ? [] : invoice.invoiceImages,
    lineItems: listOf(invoice.lineItems).map((line) => writtenLine(isObject(line) ? line : {})),
    createdAt: isEmpty(invoice.createdAt) ? now : invoice.createdAt,
    updatedAt: isEmpty(invoice.updatedAt) ? now : invoice.updatedAt,
  };
  return Object.assign(written, desktopTotals(written));
}

/**
 * @param {Fields} client
 * @returns {Fields}
 */
function writtenClient(client) {
  const city = displayText(client.city, "");
  /** @type {Fields} */
  const written = {
    id: client.id,
    fullName: displayText(client.fullName, ""),
    phone: displayText(client.phone, ""),
    city,
    address: displayText(client.address, city),
  };
  if (client.notes !== undefined && client.notes !== null) written.notes = client.notes;
  if (client.createdAt !== undefined && client.createdAt !== null) written.createdAt = client.createdAt;
  if (written.id === undefined) delete written.id;
  return written;
}

// A changed record over the one it was read as: only the keys the change touched move.
/**
 * @param {Fields} origin  the record as read
 * @param {Fields} before  its normalised copy
 * @param {Fields} after  that copy, changed
 */
function withChanges(origin, before, after) {
  /** @type {Fields} */
  const merged = { ...origin };
  for (const key of Object.keys(after)) if (after[key] !== before[key]) merged[key] = after[key];
  for (const key of Object.keys(before)) if (!(key in after)) delete merged[key];
  return merged;
}

/**
 * Each record of the copy as it goes out: the stored one when the copy's record is the one read,
 * else the copy's record (over the stored one when it was read) in the desktop's form.
 * @param {{ id: unknown }[]} records  the copy's list
 * @param {{ id: unknown }[]} read  the same list as read
 * @param {WeakMap<object, Fields>} origins
 * @param {OutgoingDocument} next  told where each copy record went
 * @param {(record: Fields) => Fields} desktopForm
 */
function writtenList(records, read, origins, next, desktopForm) {
  /** @type {Map<unknown, object> | null} */
  let readById = null;
  return records.map((record) => {
    let written = origins.get(record);
    if (!written) {
      readById ??= new Map([...read].reverse().map((entry) => [entry.id, entry]));
      const before = readById.get(record.id);
      const origin = before && origins.get(before);
      const fields = /** @type {Fields} */ (record);
      written = desktopForm(origin && before ? withChanges(origin, /** @type {Fields} */ (before), fields) : fields);
      next.remade.add(written);
    }
    next.origins.set(record, written);
    return written;
  });
}

/** @param {Fields} invoice */
const issueDateOf = (invoice) => String(invoice.issueDate ?? "");

// Newest issue date first; equal dates keep their order.
/** @param {Fields[]} invoices */
function newestFirst(invoices) {
  /** @type {(a: Fields, b: Fields) => number} */
  const order = (a, b) => {
    const left = issueDateOf(a);
    const right = issueDateOf(b);
    return left < right ? 1 : left > right ? -1 : 0;
  };
  for (let i = 1; i < invoices.length; i += 1) if (order(invoices[i - 1], invoices[i]) > 0) return invoices.sort(order);
  return invoices;
}

/** @param {Fields[]} services */
function byName(services) {
  /** @type {(a: Fields, b: Fields) => number} */
  const order = (a, b) => compareFrench(String(a.name ?? ""), String(b.name ?? ""));
  for (let i = 1; i < services.length; i += 1) if (order(services[i - 1], services[i]) > 0) return services.sort(order);
  return services;
}

// The catalogue as read, with a service for each line description it lacks (trimmed, in lower
// case), the first line met giving its defaults. A service the copy made for the same text
// keeps the copy's identifier.
/**
 * @param {unknown} stored
 * @param {Fields[]} invoices  in their written order
 * @param {AppState} copy
 */
function writtenServices(stored, invoices, copy) {
  const services = listOf(stored).filter(isObject);
  const known = new Set(services.map((service) => serviceKey(service.name)));
  const ids = new Set(services.map((service) => service.id));
  /** @type {Map<string, string> | null} */
  let copyIds = null;
  const added = [];
  for (const invoice of invoices) {
    for (const line of listOf(invoice.lineItems)) {
      const key = serviceKey(line.description);
      if (!key || known.has(key)) continue;
      known.add(key);
      const name = /** @type {string} */ (line.description).trim();
      copyIds ??= new Map(copy.services.map((service) => [service.name, service.id]));
      const copyId = copyIds.get(name);
      const id = copyId && !ids.has(copyId) ? copyId : generateId("srv");
      ids.add(id);
      /** @type {Fields} */
      const service = {
        id,
        name,
        defaultPrice: readNumber(line.price, 0),
        defaultQty: readNumber(line.qty, 1),
        createdAt: invoice.createdAt,
      };
      const unit = trimmedText(line.unit);
      if (unit) service.defaultUnit = unit;
      const note = trimmedText(line.note);
      if (note) service.defaultNote = note;
      added.push(service);
    }
  }
  return byName(added.length ? [...services, ...added] : services);
}

/**
 * The document to write: `copy` (the normalised copy with the phone's changes) over `stored`
 * (the document `base` was normalised from). Also gives, for the next write, where each record
 * of the copy went.
 * @param {AppState} copy
 * @param {AppState} base
 * @param {StoredDocument} stored
 * @returns {OutgoingDocument}
 */
export function writtenDocument(copy, base, stored) {
  const { document, origins } = stored;
  /** @type {OutgoingDocument} */
  const next = { document: {}, origins: new WeakMap(), remade: new WeakSet() };
  const clients = writtenList(copy.clients, base.clients, origins, next, writtenClient);
  const invoices = newestFirst(writtenList(copy.invoices, base.invoices, origins, next, writtenInvoice));
  const counter =
    copy.nextInvoiceNumber !== base.nextInvoiceNumber ? copy.nextInvoiceNumber : document.nextInvoiceNumber;
  next.document = {
    version: document.version ?? 1,
    settings: isObject(document.settings) ? document.settings : copy.settings,
    clients,
    services: writtenServices(document.services, invoices, copy),
    invoices,
    nextInvoiceNumber: Math.max(Math.floor(readNumber(counter, 1)) || 1, invoices.length + 1),
  };
  return next;
}

/**
 * `copy` once `written` is stored: the records the phone made or changed as it reads them back
 * (with the totals the desktop keeps, so that a payment in full pays what the desktop counts as
 * due), every other record and the order of the lists as they are.
 * @param {AppState} copy
 * @param {OutgoingDocument} written  made from `copy`; learns where the records read back went
 * @returns {AppState}
 */
export function readBack(copy, written) {
  const time = nowIso();
  /**
   * @template {object} T
   * @param {T[]} records
   * @param {(input: unknown, fallbackTime: string) => T} normalize
   */
  const again = (records, normalize) =>
    records.map((record) => {
      const stored = written.origins.get(record);
      if (!stored || !written.remade.has(stored)) return record;
      const read = normalize(stored, time);
      written.origins.set(read, stored);
      return read;
    });
  return { ...copy, clients: again(copy.clients, normalizeClient), invoices: again(copy.invoices, normalizeInvoice) };
}
