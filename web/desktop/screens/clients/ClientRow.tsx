// One client of the list: name and city, address, phone, totals, and its two buttons.
import { memo } from "react";
import type { Client } from "../../store/document/types";
import { formatAmount } from "../../print/format";
import { shownText, type ClientTotals } from "./clientsQuery";

/** The two amount columns share the room as the others do, and never get narrower than their widest amount. */
export const clientGridColumns = (amountWidth: number) =>
  `2fr 2fr 1.2fr minmax(${amountWidth}px, 1fr) minmax(${amountWidth}px, 1fr) 64px`;
/** Every row has this height, city line or not, so the list can draw only the rows in view. */
export const CLIENT_ROW_HEIGHT = 61;
const nameCellStyle = { flexDirection: "column", alignItems: "flex-start", justifyContent: "center" } as const;

const iconButtonStyle = { background: "none", border: "none", cursor: "pointer", padding: "2px 6px", fontSize: 14 };

interface ClientRowProps {
  client: Client;
  totals: ClientTotals;
  columns: string;
  onEdit(client: Client): void;
  onDelete(client: Client, totals: ClientTotals): void;
}

export const ClientRow = memo(function ClientRow({ client, totals, columns, onEdit, onDelete }: ClientRowProps) {
  const city = shownText(client.city);
  return (
    <div className="dt-row" style={{ gridTemplateColumns: columns, height: CLIENT_ROW_HEIGHT, cursor: "default" }}>
      <div className="dt-cell" style={nameCellStyle}>
        <span style={{ fontWeight: 600 }}>{shownText(client.fullName)}</span>
        {city !== "" && <span style={{ fontSize: 12, color: "var(--app-text-muted)" }}>{city}</span>}
      </div>
      <div className="dt-cell">{shownText(client.address) || "—"}</div>
      <div className="dt-cell">{shownText(client.phone) || "—"}</div>
      <div className="dt-cell" style={{ justifyContent: "flex-end" }}>
        {formatAmount(totals.totalInvoiced)}
      </div>
      <div className="dt-cell" style={{ justifyContent: "flex-end", fontWeight: 600 }}>
        {totals.amountDue > 0 ? (
          <span style={{ color: "#B04040" }}>{formatAmount(totals.amountDue)}</span>
        ) : (
          <span style={{ color: "#3D6B36" }}>—</span>
        )}
      </div>
      <div className="dt-cell" style={{ padding: "0 4px", justifyContent: "center" }}>
        <button
          type="button"
          title="Modifier"
          aria-label="Modifier"
          style={iconButtonStyle}
          onClick={() => onEdit(client)}
        >
          ✏
        </button>
        <button
          type="button"
          title="Supprimer"
          aria-label="Supprimer"
          style={{ ...iconButtonStyle, color: "#B04040" }}
          onClick={() => onDelete(client, totals)}
        >
          ✕
        </button>
      </div>
    </div>
  );
});
