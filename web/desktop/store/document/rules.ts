// The rules that keep the document consistent: numbering, line cleaning, totals, order, services.
import { inFrenchNameOrder } from "./collation";
import { calendarYearOf } from "./dates";
import { systemEnv, type DocumentEnv } from "./env";
import { roundMoney } from "./money";
import type { AppState, Client, Invoice, InvoiceTotals, LineItem, LineItemInput, Service } from "./types";
import { readNumber, trimmedOrAbsent, withoutUndefined } from "./values";

/**
 * Prefix, year of the issue date and the counter padded to four digits. An issue date that
 * names no real date takes the year of `today`.
 */
export function formatInvoiceNumber(
  prefix: unknown,
  counter: number,
  issueDate: unknown,
  today: Date = new Date(),
): string {
  const head = typeof prefix === "string" && prefix !== "" ? prefix : "FAC";
  const year = calendarYearOf(issueDate) ?? String(today.getFullYear()).padStart(4, "0");
  return `${head}-${year}-${String(counter).padStart(4, "0")}`;
}

/** Keeps lines with a description or a positive price, each with a new id. */
export function cleanLineItems(
  inputs: readonly LineItemInput[],
  env: Pick<DocumentEnv, "newId"> = systemEnv,
): LineItem[] {
  const lines: LineItem[] = [];
  for (const input of inputs) {
    const description = typeof input.description === "string" ? input.description.trim() : "";
    const price = readNumber(input.price, 0);
    if (description === "" && !(price > 0)) continue;
    const expression = typeof input.priceExpression === "string" ? input.priceExpression.trim() : "";
    lines.push(
      withoutUndefined<LineItem>({
        id: env.newId("line"),
        description,
        priceExpression: expression !== "" ? expression : String(price),
        price: Math.max(0, roundMoney(price)),
        qty: input.qty ?? 1,
        unit: trimmedOrAbsent(input.unit),
        note: trimmedOrAbsent(input.note),
      }),
    );
  }
  return lines;
}

/** The quantity billed: a number (or numeric text) above 0, otherwise 1. */
export function lineQuantity(line: { qty?: unknown }): number {
  const qty = readNumber(line.qty ?? 1, 1);
  return qty > 0 ? qty : 1;
}

export function lineAmount(line: { price?: unknown; qty?: unknown }): number {
  return roundMoney(readNumber(line.price, 0) * lineQuantity(line));
}

export function computeInvoiceTotals(invoice: Invoice): InvoiceTotals {
  let linesSum = 0;
  for (const line of invoice.lineItems ?? []) linesSum += lineAmount(line);
  const totalHT = roundMoney(linesSum);
  const tvaAmount = invoice.tvaEnabled === true ? roundMoney((totalHT * readNumber(invoice.tvaRate, 0)) / 100) : 0;
  const total = roundMoney(totalHT + tvaAmount);
  let paymentsSum = 0;
  for (const payment of invoice.payments ?? []) paymentsSum += readNumber(payment.amount, 0);
  const paidAmount = roundMoney(paymentsSum);
  const remainingAmount = Math.max(0, roundMoney(total - paidAmount));
  const paymentStatus =
    remainingAmount === 0 ? "paid" : paidAmount > 0 || invoice.paymentProofImage ? "partial" : "unpaid";
  return { totalHT, tvaAmount, total, paidAmount, remainingAmount, paymentStatus };
}

const TOTAL_KEYS = ["totalHT", "tvaAmount", "total", "paidAmount", "remainingAmount", "paymentStatus"] as const;

// Invoices known to carry their right totals. Documents are never changed in place, so an
// invoice found here needs no recomputing when an action walks the whole list again.
const invoicesWithRightTotals = new WeakSet<Invoice>();

/** Gives an invoice that no document holds yet its totals in place (one copy less per invoice). */
export function setTotalsOfNewInvoice(invoice: Invoice): Invoice {
  Object.assign(invoice, computeInvoiceTotals(invoice));
  invoicesWithRightTotals.add(invoice);
  return invoice;
}

/** The invoice with its totals; an invoice whose stored totals are right is answered as it is. */
export function withTotals(invoice: Invoice): Invoice {
  if (invoicesWithRightTotals.has(invoice)) return invoice;
  const totals = computeInvoiceTotals(invoice);
  const checked = TOTAL_KEYS.every((key) => invoice[key] === totals[key]) ? invoice : { ...invoice, ...totals };
  invoicesWithRightTotals.add(checked);
  return checked;
}

const newerFirst = (a: Invoice, b: Invoice): number => {
  const left = String(a.issueDate ?? "");
  const right = String(b.issueDate ?? "");
  return left < right ? 1 : left > right ? -1 : 0;
};

/** Latest issue date first; stable, so equal dates keep their given order. */
export function sortInvoices(invoices: readonly Invoice[]): Invoice[] {
  // Most changes leave the list in order (a payment, an edit on the same day): one pass tells.
  let ordered = true;
  for (let i = 1; i < invoices.length && ordered; i++) {
    ordered = newerFirst(invoices[i - 1] as Invoice, invoices[i] as Invoice) <= 0;
  }
  return ordered ? [...invoices] : [...invoices].sort(newerFirst);
}

// The invoice lists documents hold: each in order with every invoice's totals right, beside the
// services of its document when those hold a service for every line's description. Documents
// are never changed in place, so this stays true, and a change to a few invoices of such a list
// needs to look only at those invoices, not at every invoice and line of the document.
const documentLists = new WeakMap<readonly Invoice[], readonly Service[]>();

/** Notes a document's invoice list, in order and with right totals, and its services, which cover its lines. */
export function noteDocumentList(invoices: readonly Invoice[], services: readonly Service[]): void {
  documentLists.set(invoices, services);
}

const inOrderAt = (list: readonly Invoice[], index: number): boolean =>
  (index === 0 || newerFirst(list[index - 1] as Invoice, list[index] as Invoice) <= 0) &&
  (index === list.length - 1 || newerFirst(list[index] as Invoice, list[index + 1] as Invoice) <= 0);

/**
 * `sortInvoices` of the list with totals, for a list that is a document's list but for the
 * `changed` invoices: the others keep their totals and their order, so only the changed places
 * need their totals and a look at their neighbours. The list given is answered as it is when
 * nothing in it moves or changes (the caller's new list becomes the document's).
 */
function orderedAfterChanges(invoices: readonly Invoice[], changed: readonly Invoice[]): Invoice[] {
  let list = invoices as Invoice[];
  let ordered = true;
  for (const invoice of changed) {
    const index = list.indexOf(invoice);
    if (index < 0) return sortInvoices(invoices.map(withTotals));
    const checked = withTotals(invoice);
    if (checked !== invoice) {
      if (list === invoices) list = invoices.slice();
      list[index] = checked;
    }
    ordered = ordered && inOrderAt(list, index);
  }
  return ordered ? list : [...list].sort(newerFirst);
}

// The keys of the texts met lately: a document repeats a few hundred descriptions over its
// lines, each lowered once instead of once per line (a large document holds 100,000 lines).
const keysOfTexts = new Map<string, string>();
const KEPT_KEYS = 50_000;

/** What tells services apart: the name trimmed, in lower case. */
export function serviceKey(text: unknown): string {
  if (typeof text !== "string") return "";
  let key = keysOfTexts.get(text);
  if (key === undefined) {
    if (keysOfTexts.size >= KEPT_KEYS) keysOfTexts.clear();
    key = text.trim().toLowerCase();
    keysOfTexts.set(text, key);
  }
  return key;
}

// The keys of an invoice's lines, kept per line list: documents are never changed in place, so
// a list that is still there still has the same lines, and a walk over a whole document (its
// loading, a change after the services changed) reads each list's keys once.
const lineKeysCache = new WeakMap<readonly LineItem[], string[]>();

/** The `serviceKey` of each line's description. */
export function lineKeys(lines: readonly LineItem[]): readonly string[] {
  let keys = lineKeysCache.get(lines);
  if (!keys) {
    keys = lines.map((line) => serviceKey(line.description));
    lineKeysCache.set(lines, keys);
  }
  return keys;
}

/**
 * Adds a service for every line description not yet known, then orders by name. Answers the same
 * list when it adds nothing to a list in order, so a document's services stay the same array
 * across changes that do not touch them.
 */
export function rememberServices(
  services: readonly Service[],
  invoices: readonly Invoice[],
  env: Pick<DocumentEnv, "newId"> = systemEnv,
): Service[] {
  const known = new Set<string>();
  for (const service of services) known.add(serviceKey(service.name));
  const added: Service[] = [];
  for (const invoice of invoices) {
    const lines = invoice.lineItems ?? [];
    const keys = lineKeys(lines);
    for (let index = 0; index < lines.length; index++) {
      const key = keys[index] as string;
      if (key === "" || known.has(key)) continue;
      const line = lines[index] as LineItem;
      known.add(key);
      added.push(
        withoutUndefined<Service>({
          id: env.newId("srv"),
          name: line.description.trim(),
          defaultPrice: line.price,
          defaultQty: (line.qty ?? 1) as number,
          defaultUnit: line.unit,
          defaultNote: line.note,
          createdAt: invoice.createdAt,
        }),
      );
    }
  }
  return inFrenchNameOrder(
    added.length > 0 ? [...services, ...added] : services,
    (service) => service.name,
  ) as Service[];
}

/**
 * What a save of the invoice editor says about the services its lines made earlier while the
 * invoice was being written, so that the memory keeps what the user finished, not each pause.
 */
export interface ServiceRevision {
  /** Texts a line made a service of, then replaced by a longer text: they were never finished. */
  unfinished: readonly string[];
  /** Texts a line made a service of and still holds: the service takes the line's saved price. */
  followed: readonly string[];
}

/**
 * Drops the services of unfinished texts that no line of any invoice holds (a service was made
 * only for a text some line held), and gives each followed service the price of the saved
 * invoice's line of that text. Answers the same list when nothing changes.
 */
export function reviseServices(
  services: Service[],
  invoices: readonly Invoice[],
  saved: Invoice,
  revision: ServiceRevision,
): Service[] {
  // Kept in web storage with the change that carries it: read what another version wrote with care.
  const texts = (list: unknown) => (Array.isArray(list) ? list.filter((text) => typeof text === "string") : []);
  const dropped = new Set(texts(revision.unfinished).map(serviceKey));
  if (dropped.size > 0) {
    for (const invoice of invoices) for (const key of lineKeys(invoice.lineItems ?? [])) dropped.delete(key);
  }
  const prices = new Map<string, number>();
  const savedLines = saved.lineItems ?? [];
  const savedKeys = lineKeys(savedLines);
  for (const key of texts(revision.followed).map(serviceKey)) {
    const index = savedKeys.indexOf(key);
    if (key !== "" && index >= 0) prices.set(key, (savedLines[index] as LineItem).price);
  }
  if (dropped.size === 0 && prices.size === 0) return services;
  let changed = false;
  const revised: Service[] = [];
  for (const service of services) {
    const key = serviceKey(service.name);
    if (dropped.has(key)) {
      changed = true;
      continue;
    }
    const price = prices.get(key);
    if (price !== undefined && service.defaultPrice !== price) {
      changed = true;
      revised.push({ ...service, defaultPrice: price });
    } else {
      revised.push(service);
    }
    prices.delete(key); // one service per text: the first, as the memory made it
  }
  if (!changed) return services;
  // Only services that no line holds were dropped: the revised list covers what the list covered.
  if (documentLists.get(invoices) === services) noteDocumentList(invoices, revised);
  return revised;
}

/**
 * The document with a new invoice list. `changed` names the invoices of the list that are new or
 * changed, in list order, where every other invoice is one of the document's, in the document's
 * order; without it every invoice is looked at. Either way the result is the same: the other
 * invoices already carry their totals and their order, and add no service where the document's
 * services cover their lines.
 */
export function applyInvoiceList(
  state: AppState,
  invoices: readonly Invoice[],
  env: Pick<DocumentEnv, "newId"> = systemEnv,
  changed?: readonly Invoice[],
): AppState {
  // Known only for a document's own list: in order, with right totals, and lines its services covered.
  const coveringServices = changed && documentLists.get(state.invoices);
  const next = {
    ...state,
    invoices:
      changed && coveringServices ? orderedAfterChanges(invoices, changed) : sortInvoices(invoices.map(withTotals)),
    services: rememberServices(
      state.services,
      changed && coveringServices === state.services ? changed : invoices,
      env,
    ),
  };
  noteDocumentList(next.invoices, next.services);
  return next;
}

export function clientById(state: AppState, clientId: string): Client | undefined {
  return state.clients.find((client) => client.id === clientId);
}
