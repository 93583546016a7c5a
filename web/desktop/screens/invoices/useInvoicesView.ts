// The invoices screen's view state and what derives from it. Each derived value is computed again
// only when its own inputs change: a key press in the search filters the already ordered list.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { AppState } from "../../store/document/types";
import {
  filterEntries,
  toSearchKey,
  utcToday,
  type InvoiceEntry,
  type SortOrder,
  type StatusFilter,
} from "./invoiceQueries";
import { cachedCounts, cachedEntries, cachedSort } from "./queryCache";
import { allSelected, keepVisible, toggleAllResults, toggleSelected } from "./selection";

const noEntries: readonly InvoiceEntry[] = [];

/** Whether `results` name the invoices `ids` name, place by place (`before` are the entries of those ids). */
function sameInvoicesInPlace(
  before: readonly InvoiceEntry[],
  ids: readonly string[],
  results: readonly InvoiceEntry[],
): boolean {
  if (before.length !== results.length) return false;
  for (let index = 0; index < results.length; index++) {
    const entry = results[index] as InvoiceEntry;
    if (entry !== before[index] && entry.invoice.id !== ids[index]) return false;
  }
  return true;
}

export function useInvoicesView(state: AppState) {
  const [searchText, setSearchText] = useState("");
  const [filter, setFilter] = useState<StatusFilter>("all");
  const [sortOrder, setSortOrder] = useState<SortOrder>("recent");
  const [detailId, setDetailId] = useState<string | null>(null);
  const [paymentTargetId, setPaymentTargetId] = useState<string | null>(null);
  const [selection, setSelection] = useState<readonly string[]>([]);

  // Taken anew at each drawing, with no timer: a text, so the memos below see a change only
  // when the day changes.
  const today = utcToday(new Date());
  const searchKey = toSearchKey(searchText);
  const { invoices, clients } = state;

  const counts = useMemo(() => cachedCounts(invoices, today), [invoices, today]);
  const entries = useMemo(() => cachedEntries(invoices, clients), [invoices, clients]);
  const sorted = useMemo(() => cachedSort(entries, sortOrder), [entries, sortOrder]);
  const results = useMemo(() => filterEntries(sorted, searchKey, filter, today), [sorted, searchKey, filter, today]);
  // A change that leaves the same invoices in the same places (a payment) keeps the same ids, so
  // what follows from them (the set, the selection's check) is not done again.
  const shown = useRef<{ results: readonly InvoiceEntry[]; ids: readonly string[] }>({ results: [], ids: [] });
  const resultIds = useMemo(() => {
    const last = shown.current;
    return sameInvoicesInPlace(last.results, last.ids, results) ? last.ids : results.map((entry) => entry.invoice.id);
  }, [results]);
  shown.current = { results, ids: resultIds };
  const resultIdSet = useMemo(() => new Set(resultIds), [resultIds]);
  const selectedIds = useMemo(() => new Set(selection), [selection]);
  const selectedResults = useMemo(
    () => (selectedIds.size === 0 ? noEntries : results.filter((entry) => selectedIds.has(entry.invoice.id))),
    [results, selectedIds],
  );

  // What the results no longer hold leaves the selection and the detail panel.
  useEffect(() => {
    setSelection((current) => keepVisible(current, resultIdSet));
    setDetailId((current) => (current !== null && !resultIdSet.has(current) ? null : current));
  }, [resultIdSet]);

  const detail: InvoiceEntry | undefined = useMemo(
    () => (detailId === null ? undefined : results.find((entry) => entry.invoice.id === detailId && entry.client)),
    [results, detailId],
  );
  const paymentTarget =
    paymentTargetId === null ? undefined : invoices.find((invoice) => invoice.id === paymentTargetId);

  const toggleRow = useCallback((id: string) => setSelection((current) => toggleSelected(current, id)), []);
  const toggleDetail = useCallback((id: string) => setDetailId((current) => (current === id ? null : id)), []);
  const toggleAll = useCallback(() => setSelection((current) => toggleAllResults(current, resultIds)), [resultIds]);
  const clearSelection = useCallback(() => setSelection([]), []);

  return {
    searchText,
    setSearchText,
    searchKey,
    filter,
    setFilter,
    sortOrder,
    setSortOrder,
    today,
    counts,
    results,
    selectedIds,
    selectedResults,
    allSelected: allSelected(resultIds, selectedIds),
    toggleRow,
    toggleAll,
    clearSelection,
    detail,
    toggleDetail,
    closeDetail: useCallback(() => setDetailId(null), []),
    paymentTarget,
    setPaymentTargetId,
  };
}

export type InvoicesView = ReturnType<typeof useInvoicesView>;
