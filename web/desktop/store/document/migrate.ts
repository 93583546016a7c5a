// Normalises a stored document (ours, an older one, or a phone's) into a document that keeps
// every rule. Throws when the document cannot be taken; the loader then falls back. The phone
// writes the records it makes or changes with these same rules (companion/src/written.js), so
// that the desktop finds nothing to change in them.
import { createDefaultAppState, DEFAULT_FOOTER_NOTE, defaultSettings } from "./defaults";
import type { DocumentEnv } from "./env";
import { timestampNow } from "./env";
import { DEFAULT_PAPER_SIZE } from "./paperSizes";
import { noteDocumentList, rememberServices, setTotalsOfNewInvoice, sortInvoices, withTotals } from "./rules";
import type { AppState, Client, Invoice, LineItem, Service, Settings } from "./types";
import { isPlainObject, readNumber, safeMerge, UNSAFE_KEYS, withoutUndefined, type PlainObject } from "./values";

export class UnloadableDocumentError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "UnloadableDocumentError";
  }
}

const isMissing = (value: unknown): boolean => value === undefined || value === null;
// "Empty" also covers the falsy values an older writer may have left.
const isEmpty = (value: unknown): boolean =>
  isMissing(value) || value === "" || value === 0 || value === false || Number.isNaN(value);

/** A present list, an empty list for a missing/empty value, else the document is refused. */
function listOf(value: unknown, what: string): unknown[] {
  if (isEmpty(value)) return [];
  if (!Array.isArray(value)) throw new UnloadableDocumentError(`${what} is not a list`);
  return value;
}

function entryOf(value: unknown, what: string): PlainObject {
  if (!isPlainObject(value)) throw new UnloadableDocumentError(`${what} entry is not an object`);
  return value;
}

/** A text that the rules trim or compare: refused when present but not a text. */
function textOrEmpty(value: unknown, what: string): string {
  if (isEmpty(value)) return "";
  if (typeof value !== "string") throw new UnloadableDocumentError(`${what} is not a text`);
  return value;
}

function optionalTrimmed(value: unknown, what: string): string | undefined {
  const text = textOrEmpty(value, what).trim();
  return text === "" ? undefined : text;
}

/** A displayed text: numbers from other writers become their text, other values the fallback. */
function displayText(value: unknown, fallback: string): string {
  if (typeof value === "string" && value !== "") return value;
  if (typeof value === "number" && Number.isFinite(value) && value !== 0) return String(value);
  return fallback;
}

function migrateLineItem(raw: unknown, env: DocumentEnv): LineItem {
  const line = entryOf(raw, "line item");
  const price = readNumber(line.price, 0);
  const migrated: LineItem = {
    id: isEmpty(line.id) ? env.newId("line") : (line.id as string),
    description: textOrEmpty(line.description, "line description"),
    priceExpression: displayText(line.priceExpression, String(price)),
    price,
    qty: readNumber(line.qty, 1),
  };
  // Built key by key: this runs for every line of every invoice on each load.
  const unit = optionalTrimmed(line.unit, "line unit");
  if (unit !== undefined) migrated.unit = unit;
  const note = optionalTrimmed(line.note, "line note");
  if (note !== undefined) migrated.note = note;
  return migrated;
}

const LOADED_LINE_KEYS = ["id", "description", "priceExpression", "price", "qty", "unit", "note"];

const isFiniteNumber = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);
const isTrimmedText = (value: unknown) => typeof value === "string" && value !== "" && value.trim() === value;

// A stored line as loading writes it: its keys in the loaded order, each value in its loaded form.
function lineAsLoaded(raw: unknown): boolean {
  if (!isPlainObject(raw)) return false;
  let position = 0; // in LOADED_LINE_KEYS: the first five always, then a unit and a note when set
  for (const key in raw) {
    if (position < 5 ? key !== LOADED_LINE_KEYS[position] : LOADED_LINE_KEYS.indexOf(key, position) < 0) return false;
    position = position < 5 ? position + 1 : LOADED_LINE_KEYS.indexOf(key, position) + 1;
  }
  return (
    position >= 5 &&
    !isEmpty(raw.id) &&
    typeof raw.description === "string" &&
    typeof raw.priceExpression === "string" &&
    raw.priceExpression !== "" &&
    isFiniteNumber(raw.price) &&
    isFiniteNumber(raw.qty) &&
    (raw.unit === undefined || isTrimmedText(raw.unit)) &&
    (raw.note === undefined || isTrimmedText(raw.note))
  );
}

const hasNoUnsafeKey = (record: PlainObject) => Object.keys(record).every((key) => !UNSAFE_KEYS.has(key));

/**
 * A stored invoice that loading would write exactly as it is (what the desktop itself stored):
 * loading keeps it, instead of a copy of it, lines and payments included. A document of many
 * thousands of invoices then loads without copying every record, and its comparison with the
 * parsed text finds the same objects on both sides.
 */
function invoiceAsLoaded(stored: PlainObject): stored is PlainObject & Invoice {
  return (
    hasNoUnsafeKey(stored) &&
    Array.isArray(stored.payments) &&
    stored.payments.every((payment) => isPlainObject(payment) && hasNoUnsafeKey(payment)) &&
    !isEmpty(stored.invoiceImages) &&
    Array.isArray(stored.lineItems) &&
    stored.lineItems.every(lineAsLoaded) &&
    !isEmpty(stored.createdAt) &&
    !isEmpty(stored.updatedAt) &&
    withTotals(stored as Invoice) === stored
  );
}

export function migrateInvoice(raw: unknown, env: DocumentEnv): Invoice {
  const stored = entryOf(raw, "invoice");
  if (invoiceAsLoaded(stored)) return stored;
  const payments = listOf(stored.payments, "payments").map((payment) => safeMerge(entryOf(payment, "payment")));
  const invoice = safeMerge<Invoice>(stored, {
    payments,
    invoiceImages: isEmpty(stored.invoiceImages) ? [] : stored.invoiceImages,
    lineItems: listOf(stored.lineItems, "lineItems").map((line) => migrateLineItem(line, env)),
    createdAt: isEmpty(stored.createdAt) ? timestampNow(env) : stored.createdAt,
    updatedAt: isEmpty(stored.updatedAt) ? timestampNow(env) : stored.updatedAt,
  });
  return setTotalsOfNewInvoice(invoice);
}

function migrateSettings(raw: unknown): Settings {
  const stored = isPlainObject(raw) ? raw : {};
  const settings = safeMerge<Settings>(defaultSettings, stored);
  settings.paperSize = isEmpty(stored.paperSize) ? DEFAULT_PAPER_SIZE : (stored.paperSize as string);
  settings.printTemplateId = isEmpty(stored.printTemplateId) ? "template-1" : (stored.printTemplateId as string);
  settings.footerNote = isMissing(stored.footerNote) ? DEFAULT_FOOTER_NOTE : (stored.footerNote as string);
  settings.showIce = isMissing(stored.showIce) ? true : (stored.showIce as boolean);
  settings.showRc = isMissing(stored.showRc) ? true : (stored.showRc as boolean);
  settings.showAddress = isMissing(stored.showAddress) ? true : (stored.showAddress as boolean);
  settings.watermark = isMissing(stored.watermark) ? "" : (stored.watermark as string);
  return settings;
}

export function migrateClient(raw: unknown): Client {
  const stored = entryOf(raw, "client");
  const city = displayText(stored.city, "");
  return withoutUndefined<Client>({
    id: stored.id as string,
    fullName: displayText(stored.fullName, ""),
    phone: displayText(stored.phone, ""),
    city,
    address: displayText(stored.address, city),
    notes: isMissing(stored.notes) ? undefined : (stored.notes as string),
    createdAt: isMissing(stored.createdAt) ? undefined : (stored.createdAt as string),
  });
}

export function migrateService(raw: unknown, env: DocumentEnv): Service {
  const stored = entryOf(raw, "service");
  return withoutUndefined<Service>({
    id: stored.id as string,
    name: textOrEmpty(stored.name, "service name"),
    defaultPrice: readNumber(stored.defaultPrice, 0),
    defaultQty: readNumber(stored.defaultQty, 1),
    defaultUnit: optionalTrimmed(stored.defaultUnit, "service unit"),
    defaultNote: optionalTrimmed(stored.defaultNote, "service note"),
    createdAt: isEmpty(stored.createdAt) ? timestampNow(env) : (stored.createdAt as string),
  });
}

/** The next invoice number: the stored counter, never below the invoices there are. */
export function invoiceCounter(stored: unknown, invoiceCount: number): number {
  return Math.max(Math.floor(readNumber(stored, 1)) || 1, invoiceCount + 1);
}

export function migrateAppState(raw: unknown, env: DocumentEnv): AppState {
  if (isEmpty(raw)) return createDefaultAppState();
  // A list or a bare value is no document: it must not pass for an empty one.
  if (!isPlainObject(raw)) throw new UnloadableDocumentError("the document is not an object");

  const storedInvoices = listOf(raw.invoices, "invoices");
  const invoices = storedInvoices.map((invoice) => migrateInvoice(invoice, env));
  if (invoices.length >= 2 && invoices.some((invoice) => typeof invoice.issueDate !== "string")) {
    throw new UnloadableDocumentError("an invoice's issueDate is not a text");
  }
  const clients = listOf(raw.clients, "clients").map(migrateClient);
  const storedServices = listOf(raw.services, "services").map((service) => migrateService(service, env));

  const state: AppState = {
    version: 1,
    settings: migrateSettings(raw.settings),
    clients,
    services: rememberServices(storedServices, invoices, env),
    invoices: sortInvoices(invoices),
    nextInvoiceNumber: invoiceCounter(raw.nextInvoiceNumber, invoices.length),
  };
  noteDocumentList(state.invoices, state.services);
  return state;
}
