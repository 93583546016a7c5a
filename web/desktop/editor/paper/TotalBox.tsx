import { formatAmount } from "../../print/format";
import type { PaperPalette } from "../paperPalette";

export function TotalBox({ total, palette }: { total: number; palette: PaperPalette }) {
  return (
    <div style={{ display: "flex", justifyContent: "flex-end", marginTop: 18 }}>
      <div
        style={{
          border: palette.totalBorder,
          background: palette.totalBg,
          padding: "12px 18px",
          minWidth: 220,
          display: "flex",
          alignItems: "baseline",
          justifyContent: "space-between",
          gap: 18,
        }}
      >
        <span
          style={{
            color: palette.totalLabel,
            fontSize: 12,
            fontWeight: 600,
            textTransform: "uppercase",
            letterSpacing: "0.08em",
          }}
        >
          Total
        </span>
        <output
          aria-label="Total"
          style={{
            color: palette.totalText,
            fontSize: 20,
            fontWeight: 700,
            fontStyle: palette.layoutVariant === "vintage" ? "italic" : "normal",
          }}
        >
          {formatAmount(total)}
        </output>
      </div>
    </div>
  );
}
