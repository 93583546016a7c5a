// The list of results: a header and one row per result, an invoice whose client is missing
// included (so what is counted, selected and acted on in bulk is what the user sees). Only the
// rows near the window are drawn; spacers keep the list as tall as all its rows.
import { memo } from "react";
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
}

export function InvoiceList({ rows, widestTotal, emptyText, selectedIds, detailId, ...actions }: InvoiceListProps) {
  const total = useAmountColumn(widestTotal, TOTAL_COLUMN_WIDTH);
  const columns = gridColumns(total.width);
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
      <WindowedRows
        className="dt-body"
        rows={rows}
        rowHeight={ROW_HEIGHT}
        renderRow={({ invoice, client }) => (
          <InvoiceRow
            key={invoice.id}
            invoice={invoice}
            client={client}
            columns={columns}
            selected={selectedIds.has(invoice.id)}
            isDetail={invoice.id === detailId}
            {...actions}
          />
        )}
      >
        {emptyText !== null ? <div className="dt-empty">{emptyText}</div> : null}
      </WindowedRows>
    </PaperTable>
  );
}

/** The name shown for an invoice whose client the document no longer holds. */
export const MISSING_CLIENT = "Client introuvable";

interface InvoiceRowProps extends RowActions {
  invoice: Invoice;
  client: Client | undefined;
  columns: string;
  selected: boolean;
  isDetail: boolean;
}

const InvoiceRow = memo(function InvoiceRow({
  invoice,
  client,
  columns,
  selected,
  isDetail,
  onOpen,
  onToggleSelected,
  onPrint,
  onWhatsapp,
}: InvoiceRowProps) {
  const number = textOf(invoice.invoiceNumber);
  const label = statusLabel(invoice.paymentStatus);
  const remaining = readNumber(invoice.remainingAmount, 0);
  return (
    <div
      className={isDetail ? "dt-row selected" : "dt-row"}
      style={{ gridTemplateColumns: columns, height: ROW_HEIGHT }}
      onClick={() => onOpen(invoice.id)}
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
