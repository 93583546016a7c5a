// The invoices screen's costly derived lists outlive one visit of the screen. The store gives
// every change a new list, so the same list object always means the same results, and coming
// back to the screen finds them ready. A change to a few invoices (a payment, an edit) leaves
// the list's other invoices in place: the lists derived from the previous one are then mended
// at those places instead of being made again over the whole document.
import type { Client, Invoice } from "../../store/document/types";
import { readNumber } from "../../store/document/values";
import { widestAmountText } from "../shared/useAmountColumn";
import {
  countInvoice,
  countInvoices,
  indexInvoices,
  sameSortKey,
  sortedPositions,
  type InvoiceEntry,
  type SortOrder,
  type StatusCounts,
} from "./invoiceQueries";

/** Beyond this many changed places, making a list again costs about as much as mending it. */
const MENDED_AT_MOST = 64;

/**
 * The places where two lists of the same length hold other items, when they are few; null when
 * the lengths differ or too many places changed (an invoice added, removed or moved).
 */
export function changedPlaces<T>(before: readonly T[], after: readonly T[]): number[] | null {
  if (before.length !== after.length) return null;
  const places: number[] = [];
  for (let index = 0; index < after.length; index++) {
    if (before[index] === after[index]) continue;
    if (places.length === MENDED_AT_MOST) return null;
    places.push(index);
  }
  return places;
}

// The counts, the entries and the widest total each compare the same two invoice lists.
let lastComparison: { before: readonly Invoice[]; after: readonly Invoice[]; places: number[] | null } | null = null;

function changedInvoices(before: readonly Invoice[], after: readonly Invoice[]): number[] | null {
  if (lastComparison?.before !== before || lastComparison.after !== after) {
    lastComparison = { before, after, places: changedPlaces(before, after) };
  }
  return lastComparison.places;
}

const entriesByInvoices = new WeakMap<readonly Invoice[], { clients: readonly Client[]; entries: InvoiceEntry[] }>();
// Each invoice's entry, for as long as the clients stay the same list.
const entryByInvoiceByClients = new WeakMap<readonly Client[], WeakMap<Invoice, InvoiceEntry>>();
let lastEntries: { invoices: readonly Invoice[]; clients: readonly Client[]; entries: InvoiceEntry[] } | null = null;

export function cachedEntries(invoices: readonly Invoice[], clients: readonly Client[]): InvoiceEntry[] {
  const kept = entriesByInvoices.get(invoices);
  if (kept && kept.clients === clients) return kept.entries;
  let known = entryByInvoiceByClients.get(clients);
  if (!known) entryByInvoiceByClients.set(clients, (known = new WeakMap()));
  const last = lastEntries?.clients === clients ? lastEntries : null;
  const places = last ? changedInvoices(last.invoices, invoices) : null;
  let entries: InvoiceEntry[];
  if (last && places) {
    entries = last.entries.slice();
    const changed = indexInvoices(
      places.map((index) => invoices[index] as Invoice),
      clients,
      known,
    );
    places.forEach((index, i) => (entries[index] = changed[i] as InvoiceEntry));
  } else {
    entries = indexInvoices(invoices, clients, known);
  }
  entriesByInvoices.set(invoices, { clients, entries });
  lastEntries = { invoices, clients, entries };
  return entries;
}

interface Ordering {
  entries: readonly InvoiceEntry[];
  sorted: InvoiceEntry[];
  /** Where each entry stands in `sorted`, by its place in `entries`. */
  rankOf: number[];
}

const sortedByEntries = new WeakMap<readonly InvoiceEntry[], Map<SortOrder, Ordering>>();
const lastOrdering = new Map<SortOrder, Ordering>();

function ordering(entries: readonly InvoiceEntry[], order: SortOrder): Ordering {
  const positions = sortedPositions(entries, order);
  const rankOf: number[] = new Array<number>(positions.length);
  positions.forEach((place, rank) => (rankOf[place] = rank));
  return { entries, sorted: positions.map((place) => entries[place] as InvoiceEntry), rankOf };
}

/** The last ordering with its changed entries put in their places, when each ranks as the one it replaced. */
function mendedOrdering(entries: readonly InvoiceEntry[], order: SortOrder): Ordering | null {
  const last = lastOrdering.get(order);
  const places = last ? changedPlaces(last.entries, entries) : null;
  if (!last || !places) return null;
  const rankAlike = (place: number) =>
    sameSortKey((last.entries[place] as InvoiceEntry).invoice, (entries[place] as InvoiceEntry).invoice, order);
  if (!places.every(rankAlike)) return null;
  const sorted = last.sorted.slice();
  for (const place of places) sorted[last.rankOf[place] as number] = entries[place] as InvoiceEntry;
  return { entries, sorted, rankOf: last.rankOf };
}

export function cachedSort(entries: readonly InvoiceEntry[], order: SortOrder): InvoiceEntry[] {
  let orders = sortedByEntries.get(entries);
  if (!orders) sortedByEntries.set(entries, (orders = new Map()));
  let kept = orders.get(order);
  if (!kept) {
    kept = mendedOrdering(entries, order) ?? ordering(entries, order);
    orders.set(order, kept);
  }
  lastOrdering.set(order, kept);
  return kept.sorted;
}

const countsByInvoices = new WeakMap<readonly Invoice[], { today: string; counts: StatusCounts }>();
let lastCounts: { invoices: readonly Invoice[]; today: string; counts: StatusCounts } | null = null;

export function cachedCounts(invoices: readonly Invoice[], today: string): StatusCounts {
  const kept = countsByInvoices.get(invoices);
  if (kept && kept.today === today) return kept.counts;
  const last = lastCounts?.today === today ? lastCounts : null;
  const places = last ? changedInvoices(last.invoices, invoices) : null;
  let counts: StatusCounts;
  if (last && places) {
    counts = { ...last.counts };
    for (const index of places) {
      countInvoice(counts, last.invoices[index] as Invoice, today, -1);
      countInvoice(counts, invoices[index] as Invoice, today, 1);
    }
  } else {
    counts = countInvoices(invoices, today);
  }
  countsByInvoices.set(invoices, { today, counts });
  lastCounts = { invoices, today, counts };
  return counts;
}

const widestByInvoices = new WeakMap<readonly Invoice[], string>();
let lastWidest: { invoices: readonly Invoice[]; text: string } | null = null;

const totalOf = (invoice: Invoice | undefined) => readNumber(invoice?.total, 0);

/** The widest of the invoices' totals as shown; the same while no changed invoice's total moved. */
export function cachedWidestTotal(invoices: readonly Invoice[]): string {
  let text = widestByInvoices.get(invoices);
  if (text !== undefined) return text;
  const last = lastWidest;
  const places = last ? changedInvoices(last.invoices, invoices) : null;
  const totalsKept = last && places?.every((index) => totalOf(last.invoices[index]) === totalOf(invoices[index]));
  text = last && totalsKept ? last.text : widestAmountText(invoices.map(totalOf));
  widestByInvoices.set(invoices, text);
  lastWidest = { invoices, text };
  return text;
}
