// What the invoices screen shows: status counts, the search, the status filter and the orders.
// Plain functions over the document, so the screen only memoises and draws them.
import type { Client, Invoice, PaymentStatus } from "../../store/document/types";
import { clientSearchTexts, foldSearchText, searchKeyOf } from "../../store/document/searchFold";
import { readNumber, textOf } from "../../store/document/values";

export type StatusFilter = "all" | "unpaid" | "partial" | "paid" | "overdue";
export type SortOrder = "recent" | "oldest" | "amount-desc" | "amount-asc" | "remaining-desc";

/** Below this an amount left to pay counts as nothing (cents are rounded, floats are not). */
export const AMOUNT_EPSILON = 0.0001;

export const SORT_ORDERS: ReadonlyArray<{ value: SortOrder; label: string }> = [
  { value: "recent", label: "Plus recentes" },
  { value: "oldest", label: "Plus anciennes" },
  { value: "amount-desc", label: "Montant decroissant" },
  { value: "amount-asc", label: "Montant croissant" },
  { value: "remaining-desc", label: "Reste a payer" },
];

/** Today for the overdue test: the UTC calendar date, not the local one. */
export function utcToday(now: Date): string {
  return now.toISOString().slice(0, 10);
}

/** Due before today (plain text order) with something left to pay; due today is not late. */
export function isOverdue(dueDate: unknown, remainingAmount: unknown, today: string): boolean {
  const due = textOf(dueDate);
  return due !== "" && readNumber(remainingAmount, 0) > AMOUNT_EPSILON && due < today;
}

export function hasRemaining(invoice: Invoice): boolean {
  return readNumber(invoice.remainingAmount, 0) > AMOUNT_EPSILON;
}

/** The typed search, trimmed and folded as the entries' texts are (no case, no accents). */
export function toSearchKey(searchText: string): string {
  return searchKeyOf(searchText);
}

/** The row label of a payment status; anything unknown reads as unpaid. */
export function statusLabel(status: unknown): "Payee" | "Partielle" | "Impayee" {
  return status === "paid" ? "Payee" : status === "partial" ? "Partielle" : "Impayee";
}

/** The class that tints a status: the document may hold a status of another writer. */
export function statusClass(status: unknown): PaymentStatus {
  return status === "paid" || status === "partial" ? status : "unpaid";
}

export interface StatusCounts {
  all: number;
  unpaid: number;
  partial: number;
  paid: number;
  overdue: number;
}

/** Adds one invoice to the counts by status (`step` 1), or takes it out of them (`step` -1). */
export function countInvoice(counts: StatusCounts, invoice: Invoice, today: string, step: 1 | -1): void {
  const status = invoice.paymentStatus;
  if (status === "unpaid" || status === "partial" || status === "paid") counts[status] += step;
  if (isOverdue(invoice.dueDate, invoice.remainingAmount, today)) counts.overdue += step;
}

export function countInvoices(invoices: readonly Invoice[], today: string): StatusCounts {
  const counts: StatusCounts = { all: invoices.length, unpaid: 0, partial: 0, paid: 0, overdue: 0 };
  for (const invoice of invoices) countInvoice(counts, invoice, today, 1);
  return counts;
}

/** An invoice with its client and the folded texts the search reads, built once per document. */
export interface InvoiceEntry {
  invoice: Invoice;
  client: Client | undefined;
  numberKey: string;
  nameKey: string;
  phone: string;
}

/**
 * `known` holds entries made earlier with the same clients: an invoice found there (documents are
 * never changed in place) keeps its entry, so a change to one invoice builds one entry.
 */
export function indexInvoices(
  invoices: readonly Invoice[],
  clients: readonly Client[],
  known?: WeakMap<Invoice, InvoiceEntry>,
): InvoiceEntry[] {
  // The first client with an id wins, as a lookup by id does.
  const clientsById = new Map<string, Client>();
  for (const client of clients) if (!clientsById.has(client.id)) clientsById.set(client.id, client);
  return invoices.map((invoice) => {
    const kept = known?.get(invoice);
    if (kept) return kept;
    const client = clientsById.get(invoice.clientId);
    const entry: InvoiceEntry = {
      invoice,
      client,
      numberKey: foldSearchText(textOf(invoice.invoiceNumber)),
      nameKey: client ? clientSearchTexts(client).name : "",
      phone: client ? textOf(client.phone) : "",
    };
    known?.set(invoice, entry);
    return entry;
  });
}

/** Number, client name (both without case or accents) or phone as stored; a client-less invoice by number only. */
export function matchesSearch(entry: InvoiceEntry, searchKey: string): boolean {
  if (searchKey === "") return true;
  if (entry.numberKey.includes(searchKey)) return true;
  if (!entry.client) return false;
  return entry.nameKey.includes(searchKey) || entry.phone.includes(searchKey);
}

export function passesFilter(invoice: Invoice, filter: StatusFilter, today: string): boolean {
  if (filter === "all") return true;
  if (filter === "overdue") return isOverdue(invoice.dueDate, invoice.remainingAmount, today);
  return invoice.paymentStatus === filter;
}

const defaultCollator = new Intl.Collator();

/**
 * Ranks of the issue dates in default-locale collation. Few distinct dates exist, so the
 * collator runs over them alone and the invoices are then ordered by plain numbers.
 */
function issueDateRanks(entries: readonly InvoiceEntry[]): Map<string, number> {
  const dates = [...new Set(entries.map((entry) => textOf(entry.invoice.issueDate)))];
  dates.sort(defaultCollator.compare);
  return new Map(dates.map((date, rank) => [date, rank]));
}

function sortKeys(entries: readonly InvoiceEntry[], order: SortOrder): number[] {
  switch (order) {
    case "recent":
    case "oldest": {
      const ranks = issueDateRanks(entries);
      const sign = order === "recent" ? -1 : 1;
      return entries.map((entry) => sign * (ranks.get(textOf(entry.invoice.issueDate)) ?? 0));
    }
    case "amount-desc":
      return entries.map((entry) => -readNumber(entry.invoice.total, 0));
    case "amount-asc":
      return entries.map((entry) => readNumber(entry.invoice.total, 0));
    case "remaining-desc":
      return entries.map((entry) => -readNumber(entry.invoice.remainingAmount, 0));
  }
}

/** Whether two invoices rank alike in the order: one may take the other's place in it. */
export function sameSortKey(a: Invoice, b: Invoice, order: SortOrder): boolean {
  switch (order) {
    case "recent":
    case "oldest":
      return textOf(a.issueDate) === textOf(b.issueDate);
    case "amount-desc":
    case "amount-asc":
      return readNumber(a.total, 0) === readNumber(b.total, 0);
    case "remaining-desc":
      return readNumber(a.remainingAmount, 0) === readNumber(b.remainingAmount, 0);
  }
}

/** The entries' positions in a stable ordering: equal keys keep the document's order. */
export function sortedPositions(entries: readonly InvoiceEntry[], order: SortOrder): number[] {
  const keys = sortKeys(entries, order);
  const positions = entries.map((_, index) => index);
  positions.sort((a, b) => (keys[a] as number) - (keys[b] as number) || a - b);
  return positions;
}

/** A stable ordering: equal keys keep the document's order (newest issue date first). */
export function sortEntries(entries: readonly InvoiceEntry[], order: SortOrder): InvoiceEntry[] {
  return sortedPositions(entries, order).map((index) => entries[index] as InvoiceEntry);
}

/**
 * The results from entries already in the chosen order: filtering keeps that order, so a key
 * press in the search costs one pass and no sorting.
 */
export function filterEntries(
  sorted: readonly InvoiceEntry[],
  searchKey: string,
  filter: StatusFilter,
  today: string,
): readonly InvoiceEntry[] {
  if (searchKey === "" && filter === "all") return sorted;
  return sorted.filter((entry) => passesFilter(entry.invoice, filter, today) && matchesSearch(entry, searchKey));
}
