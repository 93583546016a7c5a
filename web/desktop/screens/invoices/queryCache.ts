// The invoices screen's costly derived lists outlive one visit of the screen. The store gives
// every change a new list, so the same list object always means the same results, and coming
// back to the screen finds them ready.
import type { Client, Invoice } from "../../store/document/types";
import {
  countInvoices,
  indexInvoices,
  sortEntries,
  type InvoiceEntry,
  type SortOrder,
  type StatusCounts,
} from "./invoiceQueries";

const entriesByInvoices = new WeakMap<readonly Invoice[], { clients: readonly Client[]; entries: InvoiceEntry[] }>();
// Each invoice's entry, for as long as the clients stay the same list.
const entryByInvoiceByClients = new WeakMap<readonly Client[], WeakMap<Invoice, InvoiceEntry>>();
const sortedByEntries = new WeakMap<readonly InvoiceEntry[], Map<SortOrder, InvoiceEntry[]>>();
const countsByInvoices = new WeakMap<readonly Invoice[], { today: string; counts: StatusCounts }>();

export function cachedEntries(invoices: readonly Invoice[], clients: readonly Client[]): InvoiceEntry[] {
  const kept = entriesByInvoices.get(invoices);
  if (kept && kept.clients === clients) return kept.entries;
  let known = entryByInvoiceByClients.get(clients);
  if (!known) entryByInvoiceByClients.set(clients, (known = new WeakMap()));
  const entries = indexInvoices(invoices, clients, known);
  entriesByInvoices.set(invoices, { clients, entries });
  return entries;
}

export function cachedSort(entries: readonly InvoiceEntry[], order: SortOrder): InvoiceEntry[] {
  let orders = sortedByEntries.get(entries);
  if (!orders) sortedByEntries.set(entries, (orders = new Map()));
  let sorted = orders.get(order);
  if (!sorted) orders.set(order, (sorted = sortEntries(entries, order)));
  return sorted;
}

export function cachedCounts(invoices: readonly Invoice[], today: string): StatusCounts {
  const kept = countsByInvoices.get(invoices);
  if (kept && kept.today === today) return kept.counts;
  const counts = countInvoices(invoices, today);
  countsByInvoices.set(invoices, { today, counts });
  return counts;
}
