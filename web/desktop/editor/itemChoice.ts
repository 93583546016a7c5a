// Which items (services) the editor's strip shows: a remembered item is made for every text ever
// invoiced, so a business soon has hundreds; the strip keeps a few, the rest are one step away.
import { lineKeys, serviceKey } from "../store/document/rules";
import { searchKeyOf } from "../store/document/searchFold";
import type { Invoice, Service } from "../store/document/types";

/** How many items the strip shows: a bounded height, whatever the document holds. */
export const STRIP_ITEM_COUNT = 6;

const textOf = (value: unknown) => (typeof value === "string" ? value : "");

interface LastUse {
  /** The latest creation time of an invoice with a line of this text. */
  at: string;
  /** How many lines of invoices created at that time hold the text. */
  count: number;
}

interface UsesIndex {
  invoices: readonly Invoice[];
  lastUse: Map<string, LastUse>;
}

function addUse(lastUse: Map<string, LastUse>, key: string, at: string): void {
  const known = lastUse.get(key);
  if (!known || at > known.at) lastUse.set(key, { at, count: 1 });
  else if (at === known.at) known.count += 1;
}

function indexOfUses(invoices: readonly Invoice[]): UsesIndex {
  const lastUse = new Map<string, LastUse>();
  for (const invoice of invoices) {
    const at = textOf(invoice.createdAt);
    for (const key of lineKeys(invoice.lineItems ?? [])) addUse(lastUse, key, at);
  }
  return { invoices, lastUse };
}

/**
 * The invoices that came and went between two lists. A change keeps the order of the invoices it
 * does not touch, so the lists differ only between a same start and a same end: only that part
 * is looked at, without a set of a large business's 10,000 invoices at each change.
 */
export function invoicesChanged(
  before: readonly Invoice[],
  after: readonly Invoice[],
): { added: Invoice[]; removed: Invoice[] } {
  let start = 0;
  while (start < before.length && start < after.length && before[start] === after[start]) start++;
  let endBefore = before.length;
  let endAfter = after.length;
  while (endBefore > start && endAfter > start && before[endBefore - 1] === after[endAfter - 1]) {
    endBefore--;
    endAfter--;
  }
  const went = before.slice(start, endBefore);
  const came = after.slice(start, endAfter);
  const wentSet = new Set(went);
  const cameSet = new Set(came);
  return {
    added: came.filter((invoice) => !wentSet.has(invoice)),
    removed: went.filter((invoice) => !cameSet.has(invoice)),
  };
}

/**
 * The index of a list that shares most of its invoices with the indexed one (the same document
 * after a change): only the invoices that came or went are looked at, and the texts whose latest
 * use went are counted again.
 */
function nextUsesIndex(index: UsesIndex, invoices: readonly Invoice[]): UsesIndex {
  const { added, removed } = invoicesChanged(index.invoices, invoices);
  if (added.length + removed.length > 64) return indexOfUses(invoices); // another document
  const { lastUse } = index;
  for (const invoice of added) {
    const at = textOf(invoice.createdAt);
    for (const key of lineKeys(invoice.lineItems ?? [])) addUse(lastUse, key, at);
  }
  const recount = new Set<string>();
  for (const invoice of removed) {
    const at = textOf(invoice.createdAt);
    for (const key of lineKeys(invoice.lineItems ?? [])) {
      const known = lastUse.get(key);
      if (known?.at === at && --known.count === 0) recount.add(key);
    }
  }
  if (recount.size > 0) {
    for (const key of recount) lastUse.delete(key);
    for (const invoice of invoices) {
      const at = textOf(invoice.createdAt);
      for (const key of lineKeys(invoice.lineItems ?? [])) if (recount.has(key)) addUse(lastUse, key, at);
    }
  }
  return { invoices, lastUse };
}

// The last uses read every line of every invoice; each change of the document changes a few
// invoices, so the index of the last list is kept and brought up to date.
let lastIndex: UsesIndex | null = null;

function lastUseOf(invoices: readonly Invoice[]): Map<string, LastUse> {
  if (lastIndex?.invoices !== invoices)
    lastIndex = lastIndex ? nextUsesIndex(lastIndex, invoices) : indexOfUses(invoices);
  return lastIndex.lastUse;
}

/**
 * The items by the last time they were put on an invoice (the invoice's creation) or were
 * created, whichever is later: latest first, and in the given order when equal.
 */
export function itemsByRecency(services: readonly Service[], invoices: readonly Invoice[]): Service[] {
  const lastUse = lastUseOf(invoices);
  const recency = (service: Service) => {
    const created = textOf(service.createdAt);
    const used = lastUse.get(serviceKey(service.name))?.at ?? "";
    return used > created ? used : created;
  };
  const ranked = services.map((service) => ({ service, at: recency(service) }));
  ranked.sort((a, b) => (a.at < b.at ? 1 : a.at > b.at ? -1 : 0));
  return ranked.map((entry) => entry.service);
}

// The ranking of the strip, kept for the arrays it was made from: the editor is drawn again and
// again on the same document.
let lastRanking: { services: readonly Service[]; invoices: readonly Invoice[]; ranked: Service[] } | null = null;

/** `itemsByRecency`, given again without work while the document's items and invoices are the same. */
export function itemsByRecencyKept(services: readonly Service[], invoices: readonly Invoice[]): Service[] {
  if (lastRanking?.services !== services || lastRanking.invoices !== invoices) {
    lastRanking = { services, invoices, ranked: itemsByRecency(services, invoices) };
  }
  return lastRanking.ranked;
}

// Records are never changed in place: an item keeps its folded name for its lifetime.
const foldedNames = new WeakMap<Service, string>();

function foldedName(service: Service): string {
  let folded = foldedNames.get(service);
  if (folded === undefined) {
    folded = searchKeyOf(textOf(service.name));
    foldedNames.set(service, folded);
  }
  return folded;
}

/**
 * The items whose name holds the text, those that start with it first, then those with a word
 * that starts with it, each group in the given order. An empty text matches nothing.
 */
export function matchingItems(services: readonly Service[], text: string): Service[] {
  const wanted = searchKeyOf(text);
  if (wanted === "") return [];
  const groups: Service[][] = [[], [], []];
  for (const service of services) {
    const name = foldedName(service);
    const at = name.indexOf(wanted);
    if (at < 0) continue;
    const group = at === 0 ? 0 : /[\s\p{P}]/u.test(name[at - 1] ?? "") ? 1 : 2;
    groups[group]!.push(service);
  }
  return groups.flat();
}

/**
 * The strip's items: those matching the text of the line being typed first, then the most
 * recent, always `count` of them (or all there are), so the strip keeps its height as the user
 * types.
 */
export function stripItems(byRecency: readonly Service[], typed: string, count = STRIP_ITEM_COUNT): Service[] {
  const shown = matchingItems(byRecency, typed).slice(0, count);
  const taken = new Set(shown);
  for (const service of byRecency) {
    if (shown.length >= count) break;
    if (!taken.has(service)) shown.push(service);
  }
  return shown;
}

/**
 * Whether an item chosen while a line's description is being written completes that line: its
 * text is part of the item's name and is not the name of an item of its own (a finished text,
 * which the item then follows on a line of its own).
 */
export function completesTypedLine(typed: string, service: Service, services: readonly Service[]): boolean {
  const folded = searchKeyOf(typed);
  if (folded === "" || matchingItems([service], typed).length === 0) return false;
  return !services.some((candidate) => foldedName(candidate) === folded);
}
