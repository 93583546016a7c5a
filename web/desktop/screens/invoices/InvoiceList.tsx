// The list of results: a header and one row per result, an invoice whose client is missing
// included (so what is counted, selected and acted on in bulk is what the user sees). Only the
// rows near the window are drawn; spacers keep the list as tall as all its rows. An opened
// invoice's detail is drawn under its row, and the row stays where the user clicked it. Each row's
// first cell is the button that opens its detail; the row holding the focus stays drawn.
import {
  memo,
  useCallback,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type FocusEvent,
  type KeyboardEvent,
  type ReactNode,
} from "react";
import { formatAmount, formatDayMonth } from "../../print/format";
import type { Client, Invoice } from "../../store/document/types";
import { readNumber, textOf } from "../../store/document/values";
import { PaperTable } from "../shared/PaperTable";
import { useAmountColumn } from "../shared/useAmountColumn";
import { WindowedRows } from "../shared/WindowedRows";
import { AMOUNT_EPSILON, statusLabel, type InvoiceEntry } from "./invoiceQueries";
import { RINGED } from "../../editor/focusRing";

/** Every row has this height, so the drawn window follows from the scroll position alone. */
export const ROW_HEIGHT = 76;
/** The "Total" column's width when every total fits in it. */
const TOTAL_COLUMN_WIDTH = 130;
const gridColumns = (totalWidth: number) => `2fr 2fr 1fr ${totalWidth}px 80px`;

export const statusColours: Record<ReturnType<typeof statusLabel>, string> = {
  Payee: "#2F6740",
  Partielle: "#7A5C1F",
  Impayee: "#8A3F33",
};

export interface RowActions {
  onOpen(invoiceId: string): void;
  onToggleSelected(invoiceId: string): void;
  onPrint(invoice: Invoice, client: Client): void;
  onWhatsapp(invoice: Invoice, client: Client): void;
}

interface InvoiceListProps extends RowActions {
  rows: readonly InvoiceEntry[];
  /** The widest total of the document's invoices, as shown: the "Total" column fits it. */
  widestTotal: string;
  emptyText: string | null;
  selectedIds: ReadonlySet<string>;
  detailId: string | undefined;
  /**
   * The opened invoice's detail; `close` closes it and gives the focus back to its row (with its
   * ring when `byKey`).
   */
  renderDetail?: ((close: (byKey: boolean) => void) => ReactNode) | undefined;
  onCloseDetail(): void;
}

/** The id of the detail panel, which the opened row's button names as what it controls. */
export const DETAIL_PANEL_ID = "invoice-detail-panel";

/** The control of an invoice's row that takes the focus (it opens the detail). */
export const rowControlOf = (row: Element | null | undefined) =>
  row?.querySelector<HTMLElement>("[data-row-control]") ?? null;

/** Room kept between an opened detail and the window's bottom edge. */
const DETAIL_MARGIN = 12;

const scrollWindowBy = (top: number) => {
  if (top !== 0) window.scrollBy({ top, behavior: "instant" });
};

export function InvoiceList({
  rows,
  widestTotal,
  emptyText,
  selectedIds,
  detailId,
  renderDetail,
  onCloseDetail,
  ...actions
}: InvoiceListProps) {
  const total = useAmountColumn(widestTotal, TOTAL_COLUMN_WIDTH);
  const columns = gridColumns(total.width);
  const body = useRef<HTMLDivElement>(null);
  // Where the row was on screen when it was opened: a detail closing above it must not move it.
  const anchor = useRef<{ id: string; top: number } | null>(null);
  const { onOpen } = actions;

  const rowElement = useCallback(
    (id: string) =>
      Array.from(body.current?.querySelectorAll<HTMLElement>("[data-invoice-id]") ?? []).find(
        (row) => row.dataset.invoiceId === id,
      ),
    [],
  );

  const open = useCallback(
    (id: string, row: HTMLElement) => {
      anchor.current = { id, top: row.getBoundingClientRect().top };
      onOpen(id);
    },
    [onOpen],
  );

  const shownDetail = useRef(detailId);
  shownDetail.current = detailId;
  /** `byKey`: closed with the keyboard, so the focus given back to the row shows. */
  const closeDetail = useCallback(
    (byKey = false) => {
      const id = shownDetail.current;
      onCloseDetail();
      if (id !== undefined) {
        rowControlOf(rowElement(id))?.focus({ preventScroll: true, focusVisible: byKey } as FocusOptions);
      }
    },
    [onCloseDetail, rowElement],
  );

  // The opened row stays where it was; then its detail comes into view, the row kept in view.
  useLayoutEffect(() => {
    const opened = anchor.current;
    anchor.current = null;
    if (detailId === undefined) return;
    const row = rowElement(detailId);
    if (!row) return;
    if (opened?.id === detailId) scrollWindowBy(row.getBoundingClientRect().top - opened.top);
    const detail = body.current?.querySelector("[data-invoice-detail]");
    if (!detail) return;
    const overflow = detail.getBoundingClientRect().bottom + DETAIL_MARGIN - window.innerHeight;
    if (overflow > 0) scrollWindowBy(Math.min(overflow, Math.max(0, row.getBoundingClientRect().top)));
  }, [detailId, rowElement]);

  // The invoice whose row (or detail) holds the focus: its row stays drawn out of the window.
  const [focusedId, setFocusedId] = useState<string | null>(null);
  const onFocusIn = useCallback((event: FocusEvent<HTMLDivElement>) => {
    const target = event.target as Element;
    const id = target.closest<HTMLElement>("[data-invoice-id]")?.dataset.invoiceId;
    if (id !== undefined) setFocusedId(id);
    else if (target.closest("[data-invoice-detail]")) setFocusedId(shownDetail.current ?? null);
  }, []);
  const onFocusOut = useCallback((event: FocusEvent<HTMLDivElement>) => {
    const next = event.relatedTarget as Node | null;
    // A focus lost to nothing (the window left) comes back to the same row.
    if (next && !event.currentTarget.contains(next)) setFocusedId(null);
  }, []);

  // The arrows go by the list's order, not by what is drawn: a row not drawn yet is brought
  // into view first, then focused once drawn.
  const pendingFocus = useRef<string | null>(null);
  const latestRows = useRef(rows);
  latestRows.current = rows;
  const focusRow = useCallback(
    (id: string) => {
      const control = rowControlOf(rowElement(id));
      if (!control) return false;
      control.focus(RINGED);
      return true;
    },
    [rowElement],
  );
  const moveFocus = useCallback(
    (fromId: string, step: number) => {
      const list = latestRows.current;
      const index = list.findIndex((entry) => entry.invoice.id === fromId);
      const target = index < 0 ? undefined : list[index + step];
      if (!target || focusRow(target.invoice.id)) return;
      pendingFocus.current = target.invoice.id;
      rowElement(fromId)?.scrollIntoView({ block: "nearest" });
    },
    [focusRow, rowElement],
  );
  useLayoutEffect(() => {
    const id = pendingFocus.current;
    if (id !== null && focusRow(id)) pendingFocus.current = null;
  });

  const keepIndex = useMemo(
    () => (focusedId === null ? undefined : rows.findIndex((entry) => entry.invoice.id === focusedId)),
    [rows, focusedId],
  );

  const detailIndex = useMemo(
    () => (detailId === undefined ? -1 : rows.findIndex((entry) => entry.invoice.id === detailId)),
    [rows, detailId],
  );
  const detail = detailIndex >= 0 && renderDetail ? renderDetail(closeDetail) : null;

  return (
    <PaperTable>
      <div className="dt-header" style={{ gridTemplateColumns: columns }}>
        <div className="dt-header-cell">Nom</div>
        <div className="dt-header-cell">Adresse</div>
        <div className="dt-header-cell">Tél</div>
        <div className="dt-header-cell text-right">
          Total
          {total.sizer}
        </div>
        <div className="dt-header-cell text-right">Actions</div>
      </div>
      <div ref={body} onFocus={onFocusIn} onBlur={onFocusOut}>
        <WindowedRows
          className="dt-body"
          rows={rows}
          rowHeight={ROW_HEIGHT}
          keep={keepIndex}
          opened={
            detail
              ? {
                  index: detailIndex,
                  content: (
                    <div
                      data-invoice-detail=""
                      onKeyDown={(event) => {
                        if (event.key !== "Escape") return;
                        event.preventDefault();
                        closeDetail(true);
                      }}
                    >
                      {detail}
                    </div>
                  ),
                }
              : undefined
          }
          renderRow={({ invoice, client }) => (
            <InvoiceRow
              key={invoice.id}
              invoice={invoice}
              client={client}
              columns={columns}
              selected={selectedIds.has(invoice.id)}
              isDetail={invoice.id === detailId}
              {...actions}
              onOpen={open}
              onCloseDetail={closeDetail}
              onMove={moveFocus}
            />
          )}
        >
          {emptyText !== null ? <div className="dt-empty">{emptyText}</div> : null}
        </WindowedRows>
      </div>
    </PaperTable>
  );
}

/** The name shown for an invoice whose client the document no longer holds. */
export const MISSING_CLIENT = "Client introuvable";

interface InvoiceRowProps extends Omit<RowActions, "onOpen"> {
  invoice: Invoice;
  client: Client | undefined;
  columns: string;
  selected: boolean;
  isDetail: boolean;
  onOpen(invoiceId: string, row: HTMLElement): void;
  onCloseDetail(byKey: boolean): void;
  onMove(invoiceId: string, step: number): void;
}

/** The list's keys on a row's button (Enter and Space press it): Escape closes its detail, the arrows move. */
function onRowKey(event: KeyboardEvent<HTMLButtonElement>, invoiceId: string, props: InvoiceRowProps) {
  if (event.key === "Escape" && props.isDetail) {
    event.preventDefault();
    props.onCloseDetail(true);
  } else if (event.key === "ArrowDown" || event.key === "ArrowUp") {
    event.preventDefault();
    props.onMove(invoiceId, event.key === "ArrowDown" ? 1 : -1);
  }
}

const InvoiceRow = memo(function InvoiceRow(props: InvoiceRowProps) {
  const { invoice, client, columns, selected, isDetail, onOpen, onToggleSelected, onPrint, onWhatsapp } = props;
  const number = textOf(invoice.invoiceNumber);
  const label = statusLabel(invoice.paymentStatus);
  const remaining = readNumber(invoice.remainingAmount, 0);
  return (
    <div
      className={isDetail ? "dt-row selected" : "dt-row"}
      style={{ gridTemplateColumns: columns, height: ROW_HEIGHT }}
      data-invoice-id={invoice.id}
      onClick={(event) => {
        // A click anywhere on the row leaves the focus on its button (the actions' cell keeps its
        // clicks), so that the arrows and Escape go on from this row.
        rowControlOf(event.currentTarget)?.focus({ preventScroll: true });
        onOpen(invoice.id, event.currentTarget);
      }}
    >
      <div className="dt-cell">
        {/* Its click (a key's too) reaches the row, which opens the detail. */}
        <button
          type="button"
          className="dt-row-control min-w-0"
          data-row-control=""
          aria-expanded={isDetail}
          aria-controls={isDetail ? DETAIL_PANEL_ID : undefined}
          onKeyDown={(event) => onRowKey(event, invoice.id, props)}
        >
          {client ? (
            <span className="block font-semibold leading-5 truncate">{textOf(client.fullName)}</span>
          ) : (
            <span className="block font-semibold leading-5 truncate italic text-[var(--app-text-muted)]">
              {MISSING_CLIENT}
            </span>
          )}
          {/* The number and date give way when the line is short of room; the amount never does. */}
          <span className="flex text-xs leading-4 text-[var(--app-text-muted)]">
            <span className="truncate">
              {number} · <span lang="en">{formatDayMonth(textOf(invoice.issueDate))}</span>
            </span>
            {remaining > AMOUNT_EPSILON ? (
              <span className="shrink-0 whitespace-pre">{` · Reste ${formatAmount(remaining)}`}</span>
            ) : null}
          </span>
          <span className="block text-[11px] leading-4 font-bold" style={{ color: statusColours[label] }}>
            {label}
          </span>
        </button>
      </div>
      <div className="dt-cell">{textOf(client?.address) || textOf(client?.city) || "—"}</div>
      <div className="dt-cell">{textOf(client?.phone) || "—"}</div>
      <div className="dt-cell justify-end font-semibold">{formatAmount(readNumber(invoice.total, 0))}</div>
      <div className="dt-cell justify-end gap-1.5 px-2" onClick={(event) => event.stopPropagation()}>
        <input
          type="checkbox"
          checked={selected}
          aria-label={`Selectionner ${number}`}
          onChange={() => onToggleSelected(invoice.id)}
        />
        {/* Printing and sending need the client's name and phone. */}
        <button
          type="button"
          title="Imprimer"
          aria-label="Imprimer"
          className="cursor-pointer disabled:cursor-not-allowed disabled:opacity-40"
          disabled={!client}
          onClick={() => client && onPrint(invoice, client)}
        >
          🖨
        </button>
        <button
          type="button"
          title="WhatsApp"
          aria-label="WhatsApp"
          className="cursor-pointer text-[#25D366] disabled:cursor-not-allowed disabled:opacity-40"
          disabled={!client}
          onClick={() => client && onWhatsapp(invoice, client)}
        >
          💬
        </button>
      </div>
    </div>
  );
});
