// The rules that keep the document consistent: numbering, line cleaning, totals, order, services.
import { sortByFrenchName } from "./collation";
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

/** What tells services apart: the name trimmed, in lower case. */
export function serviceKey(text: unknown): string {
  return typeof text === "string" ? text.trim().toLowerCase() : "";
}

// The keys of an invoice's lines, kept per line list: documents are never changed in place, so
// a list that is still there still has the same lines, and every action walks every invoice.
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

/** Adds a service for every line description not yet known, then orders by name. */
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
  return sortByFrenchName([...services, ...added], (service) => service.name);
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
  return changed ? revised : services;
}

export function applyInvoiceList(
  state: AppState,
  invoices: readonly Invoice[],
  env: Pick<DocumentEnv, "newId"> = systemEnv,
): AppState {
  return {
    ...state,
    invoices: sortInvoices(invoices.map(withTotals)),
    services: rememberServices(state.services, invoices, env),
  };
}

export function clientById(state: AppState, clientId: string): Client | undefined {
  return state.clients.find((client) => client.id === clientId);
}
