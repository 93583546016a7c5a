// The list of results: a header and one row per result, an invoice whose client is missing
// included (so what is counted, selected and acted on in bulk is what the user sees). Only the
// rows near the window are drawn; spacers keep the list as tall as all its rows. An opened
// invoice's detail is drawn under its row, and the row stays where the user clicked it.
import { memo, useCallback, useLayoutEffect, useMemo, useRef, type KeyboardEvent, type ReactNode } from "react";
import { formatAmount, formatDayMonth } from "../../print/format";
import type { Client, Invoice } from "../../store/document/types";
import { readNumber, textOf } from "../../store/document/values";
import { PaperTable } from "../shared/PaperTable";
import { useAmountColumn } from "../shared/useAmountColumn";
import { WindowedRows } from "../shared/WindowedRows";
import { AMOUNT_EPSILON, statusLabel, type InvoiceEntry } from "./invoiceQueries";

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
      if (id !== undefined) rowElement(id)?.focus({ preventScroll: true, focusVisible: byKey } as FocusOptions);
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
      <div ref={body}>
        <WindowedRows
          className="dt-body"
          rows={rows}
          rowHeight={ROW_HEIGHT}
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
}

// WebKit rings a focus that a script moves only when asked to.
const RINGED = { focusVisible: true } as FocusOptions;

/** The list's keys on a row: Enter or Space opens (or closes) its detail, the arrows move to the next row. */
function onRowKey(event: KeyboardEvent<HTMLDivElement>, invoiceId: string, props: InvoiceRowProps) {
  if (event.target !== event.currentTarget) return;
  const row = event.currentTarget;
  if (event.key === "Enter" || event.key === " ") {
    event.preventDefault();
    props.onOpen(invoiceId, row);
  } else if (event.key === "Escape" && props.isDetail) {
    event.preventDefault();
    props.onCloseDetail(true);
  } else if (event.key === "ArrowDown" || event.key === "ArrowUp") {
    event.preventDefault();
    const rows = Array.from(row.parentElement?.querySelectorAll<HTMLElement>("[data-invoice-id]") ?? []);
    rows[rows.indexOf(row) + (event.key === "ArrowDown" ? 1 : -1)]?.focus(RINGED);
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
      tabIndex={0}
      data-invoice-id={invoice.id}
      onClick={(event) => onOpen(invoice.id, event.currentTarget)}
      onKeyDown={(event) => onRowKey(event, invoice.id, props)}
    >
      <div className="dt-cell">
        <div className="min-w-0">
          {client ? (
            <div className="font-semibold leading-5 truncate">{textOf(client.fullName)}</div>
          ) : (
            <div className="font-semibold leading-5 truncate italic text-[var(--app-text-muted)]">{MISSING_CLIENT}</div>
          )}
          {/* The number and date give way when the line is short of room; the amount never does. */}
          <div className="flex text-xs leading-4 text-[var(--app-text-muted)]">
            <span className="truncate">
              {number} · {formatDayMonth(textOf(invoice.issueDate))}
            </span>
            {remaining > AMOUNT_EPSILON ? (
              <span className="shrink-0 whitespace-pre">{` · Reste ${formatAmount(remaining)}`}</span>
            ) : null}
          </div>
          <div className="text-[11px] leading-4 font-bold" style={{ color: statusColours[label] }}>
            {label}
          </div>
        </div>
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
