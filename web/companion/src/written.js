// The document as the phone writes it back. The page's copy is normalised for the screens
// (every line gets a unit and a note, every invoice a due date and notes...), but the desktop
// loads a phone's document with its own rules and writes it back whole when they change
// anything: 3 MB for a business two years in, after every save of the phone.
// So the records the phone did not change go back exactly as they were read, and those it made
// or changed go in the form the desktop's loading keeps, made by the desktop's own loading rules
// (desktop/store/document/migrate.ts and rules.ts): empty optional texts left out, totals summed
// as the desktop sums them, the catalogue holding a service for every line, invoices newest first.
import { invoiceCounter, migrateClient, migrateInvoice } from "../../desktop/store/document/migrate.ts";
import { computeInvoiceTotals, rememberServices, sortInvoices } from "../../desktop/store/document/rules.ts";
import { normalizeClient, normalizeInvoice } from "./document.js";
import { generateId, nowIso } from "./values.js";
/** @import { AppState } from "./types" */
/** @import { DocumentEnv } from "../../desktop/store/document/env.ts" */
/** @import { Invoice, Service } from "../../desktop/store/document/types.ts" */

/** The phone's clock and identifiers, for the desktop's rules. @type {DocumentEnv} */
const phoneEnv = { now: () => new Date(), newId: generateId };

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

/**
 * What a saved invoice counts as paid and as still due: the desktop totals it again from its lines
 * and payments when it loads it, whatever amounts were stored with it.
 * @param {Fields} invoice  the invoice as it will be written, or the stored record it comes from
 */
export function amountsAsSaved(invoice) {
  const lineItems = listOf(invoice.lineItems).filter(isObject);
  const payments = listOf(invoice.payments).filter(isObject);
  const { paidAmount, remainingAmount } = computeInvoiceTotals(
    /** @type {Invoice} */ (/** @type {unknown} */ ({ ...invoice, lineItems, payments })),
  );
  return { paidAmount, remainingAmount };
}

/** @param {Fields} invoice */
const writtenInvoice = (invoice) => /** @type {Fields} */ (/** @type {unknown} */ (migrateInvoice(invoice, phoneEnv)));

/** @param {Fields} client */
const writtenClient = (client) => /** @type {Fields} */ (/** @type {unknown} */ (migrateClient(client)));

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

// The catalogue as read, with a service for each line description it lacks, as the desktop's
// loading adds them. A service the copy made for the same text keeps the copy's identifier.
/**
 * @param {unknown} stored
 * @param {Fields[]} invoices  in their written order
 * @param {AppState} copy
 */
function writtenServices(stored, invoices, copy) {
  const read = /** @type {Service[]} */ (/** @type {unknown} */ (listOf(stored).filter(isObject)));
  const services = rememberServices(read, /** @type {Invoice[]} */ (/** @type {unknown} */ (invoices)), phoneEnv);
  if (services.length === read.length) return services;
  const kept = new Set(read);
  const ids = new Set(read.map((service) => service.id));
  const copyIds = new Map(copy.services.map((service) => [service.name, service.id]));
  return services.map((service) => {
    if (kept.has(service)) return service;
    const id = copyIds.get(service.name);
    if (!id || ids.has(id)) return service;
    ids.add(id);
    return { ...service, id };
  });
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
  const invoices = sortInvoices(
    /** @type {Invoice[]} */ (writtenList(copy.invoices, base.invoices, origins, next, writtenInvoice)),
  );
  const counter =
    copy.nextInvoiceNumber !== base.nextInvoiceNumber ? copy.nextInvoiceNumber : document.nextInvoiceNumber;
  next.document = {
    version: document.version ?? 1,
    settings: isObject(document.settings) ? document.settings : copy.settings,
    clients,
    services: writtenServices(document.services, invoices, copy),
    invoices,
    nextInvoiceNumber: invoiceCounter(counter, invoices.length),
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
