// Status filters with their counts, the select-all toggle, the order and the results counter.
import type { CSSProperties } from "react";
import { SORT_ORDERS, type SortOrder, type StatusCounts, type StatusFilter } from "./invoiceQueries";

const green: CSSProperties = { background: "rgba(61,107,54,0.12)", borderColor: "#3D6B36", color: "#2E5029" };
const red: CSSProperties = { background: "rgba(168,80,68,0.12)", borderColor: "#A85044", color: "#7A3027" };
const amber: CSSProperties = { background: "rgba(198,136,45,0.12)", borderColor: "#C6882D", color: "#7A5C1F" };

const filters: ReadonlyArray<{ value: StatusFilter; label: string; tint: CSSProperties }> = [
  { value: "all", label: "Toutes", tint: green },
  { value: "unpaid", label: "Impayees", tint: red },
  { value: "partial", label: "Partielles", tint: amber },
  { value: "paid", label: "Payees", tint: green },
  { value: "overdue", label: "En retard", tint: red },
];

const toggleClass = "border border-[#d0c8bc] px-3 py-1.5 text-[13px] cursor-pointer text-[var(--app-text-muted)]";

interface FilterBarProps {
  counts: StatusCounts;
  filter: StatusFilter;
  onFilter(filter: StatusFilter): void;
  resultCount: number;
  allSelected: boolean;
  onToggleAll(): void;
  sortOrder: SortOrder;
  onSortOrder(order: SortOrder): void;
}

export function FilterBar(props: FilterBarProps) {
  const { counts, filter, resultCount, allSelected } = props;
  return (
    <div className="flex flex-wrap items-center gap-2 mb-3">
      {filters.map(({ value, label, tint }) => (
        <button
          key={value}
          type="button"
          aria-pressed={filter === value}
          className={toggleClass}
          style={filter === value ? tint : undefined}
          onClick={() => props.onFilter(value)}
        >
          {label} ({counts[value]})
        </button>
      ))}
      <div className="ml-auto flex flex-wrap items-center gap-2 text-[13px]">
        <button
          type="button"
          className="action-btn-ghost disabled:opacity-50 disabled:cursor-not-allowed"
          disabled={resultCount === 0}
          onClick={props.onToggleAll}
        >
          {allSelected ? "Tout deselectionner" : `Selectionner resultats (${resultCount})`}
        </button>
        <div className="flex items-center gap-2 text-[var(--app-text-muted)]">
          <label htmlFor="invoice-sort-order">Trier</label>
          <select
            id="invoice-sort-order"
            className="settings-select"
            value={props.sortOrder}
            onChange={(event) => props.onSortOrder(event.target.value as SortOrder)}
          >
            {SORT_ORDERS.map(({ value, label }) => (
              <option key={value} value={value}>
                {label}
              </option>
            ))}
          </select>
        </div>
        <span className="text-[var(--app-text-muted)]" aria-label="Résultats">
          {resultCount} / {counts.all}
        </span>
      </div>
    </div>
  );
}
