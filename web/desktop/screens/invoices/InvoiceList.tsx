// The list of results: a header and one row per invoice whose client exists. Only the rows near
// the window are drawn; spacers keep the list as tall as all its rows.
import { memo, type CSSProperties } from "react";
import { formatAmount, formatDayMonth } from "../../print";
import { readNumber, textOf, type Client, type Invoice } from "../../store";
import { PaperTable } from "../shared/PaperTable";
import { WindowedRows } from "../shared/WindowedRows";
import { AMOUNT_EPSILON, statusLabel, type InvoiceEntry } from "./invoiceQueries";

/** Every row has this height, so the drawn window follows from the scroll position alone. */
export const ROW_HEIGHT = 76;
const columns: CSSProperties = { gridTemplateColumns: "2fr 2fr 1fr 130px 80px" };
const rowStyle: CSSProperties = { ...columns, height: ROW_HEIGHT };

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
  emptyText: string | null;
  selectedIds: ReadonlySet<string>;
  detailId: string | undefined;
}

export function InvoiceList({ rows, emptyText, selectedIds, detailId, ...actions }: InvoiceListProps) {
  return (
    <PaperTable>
      <div className="dt-header" style={columns}>
        <div className="dt-header-cell">Nom</div>
        <div className="dt-header-cell">Adresse</div>
        <div className="dt-header-cell">Tél</div>
        <div className="dt-header-cell text-right">Total</div>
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
            client={client as Client}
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

interface InvoiceRowProps extends RowActions {
  invoice: Invoice;
  client: Client;
  selected: boolean;
  isDetail: boolean;
}

const InvoiceRow = memo(function InvoiceRow({
  invoice,
  client,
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
    <div className={isDetail ? "dt-row selected" : "dt-row"} style={rowStyle} onClick={() => onOpen(invoice.id)}>
      <div className="dt-cell">
        <div className="min-w-0">
          <div className="font-semibold leading-5 truncate">{textOf(client.fullName)}</div>
          <div className="text-xs leading-4 text-[var(--app-text-muted)] truncate">
            {number} · {formatDayMonth(textOf(invoice.issueDate))}
            {remaining > AMOUNT_EPSILON ? ` · Reste ${formatAmount(remaining)}` : null}
          </div>
          <div className="text-[11px] leading-4 font-bold" style={{ color: statusColours[label] }}>
            {label}
          </div>
        </div>
      </div>
      <div className="dt-cell">{textOf(client.address) || textOf(client.city) || "—"}</div>
      <div className="dt-cell">{textOf(client.phone) || "—"}</div>
      <div className="dt-cell justify-end font-semibold">{formatAmount(readNumber(invoice.total, 0))}</div>
      <div className="dt-cell justify-end gap-1.5 px-2" onClick={(event) => event.stopPropagation()}>
        <input
          type="checkbox"
          checked={selected}
          aria-label={`Selectionner ${number}`}
          onChange={() => onToggleSelected(invoice.id)}
        />
        <button type="button" title="Imprimer" aria-label="Imprimer" className="cursor-pointer" onClick={() => onPrint(invoice, client)}>
          🖨
        </button>
        <button
          type="button"
          title="WhatsApp"
          aria-label="WhatsApp"
          className="cursor-pointer text-[#25D366]"
          onClick={() => onWhatsapp(invoice, client)}
        >
          💬
        </button>
      </div>
    </div>
  );
});
