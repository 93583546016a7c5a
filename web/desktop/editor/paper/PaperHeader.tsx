import type { CSSProperties } from "react";
import type { Settings } from "../../store/document/types";
import { businessAddressLine, identifiersLine } from "../editorView";
import { CACHET_GOLD, CACHET_GREEN, type PaperPalette } from "../paperPalette";
import { BusinessName } from "./BusinessName";

export interface PaperHeaderProps {
  settings: Settings;
  palette: PaperPalette;
  displayedNumber: string;
  isSaved: boolean;
  issueDate: string;
  onIssueDate(text: string): void;
}

const UNSAVED_NUMBER_COLOUR = "#C0B4A0";

export function PaperHeader({ settings, palette, displayedNumber, isSaved, issueDate, onIssueDate }: PaperHeaderProps) {
  const variant = palette.layoutVariant;
  const band: CSSProperties =
    variant === "cachet" ? { background: CACHET_GREEN, margin: "0 -52px", padding: "30px 52px 26px" } : {};
  const nameStyle: CSSProperties = {
    fontSize: 24,
    fontWeight: variant === "minimal" ? 800 : 700,
    lineHeight: 1.2,
    color: palette.nameColor,
    fontStyle: palette.bizNameStyle,
    ...(variant === "minimal" ? { textTransform: "uppercase", letterSpacing: "0.12em" } : {}),
  };
  const small: CSSProperties = { fontSize: 12, color: palette.headerText, marginTop: 4 };
  const businessName = typeof settings.businessName === "string" ? settings.businessName : "";
  const address = businessAddressLine(settings);
  const identifiers = identifiersLine(settings);

  return (
    <>
      <header style={{ display: "flex", justifyContent: "space-between", gap: 24, ...band }}>
        <div style={{ minWidth: 0, flex: "1 1 auto" }}>
          <BusinessName name={businessName} style={nameStyle} />
          {address && <div style={small}>{address}</div>}
          {identifiers && <div style={small}>{identifiers}</div>}
        </div>
        <div style={{ textAlign: "right", flex: "0 0 auto" }}>
          <div style={{ ...small, marginTop: 0, textTransform: "uppercase", letterSpacing: "0.08em" }}>Facture N°</div>
          <div
            style={{
              fontSize: variant === "minimal" ? 22 : 18,
              fontWeight: variant === "minimal" ? 300 : 700,
              color: isSaved ? palette.nameColor : UNSAVED_NUMBER_COLOUR,
            }}
          >
            {displayedNumber}
          </div>
          <div style={{ ...small, display: "flex", alignItems: "center", justifyContent: "flex-end", gap: 6 }}>
            <label htmlFor="invoice-issue-date">Date:</label>
            <input
              id="invoice-issue-date"
              type="date"
              className="inv-field"
              value={issueDate}
              onChange={(event) => onIssueDate(event.target.value)}
              style={{ width: "auto", color: variant === "cachet" ? "#FFFFFF" : undefined }}
            />
          </div>
        </div>
      </header>
      <div
        style={{
          height: variant === "minimal" ? 2 : 1,
          background: palette.headerRule,
          marginTop: variant === "cachet" ? 0 : 20,
        }}
      />
      {variant === "cachet" && (
        <div aria-hidden="true" style={{ display: "flex", alignItems: "center", gap: 8, marginTop: 6 }}>
          <span style={{ flex: 1, height: 1, background: CACHET_GOLD }} />
          <span style={{ width: 6, height: 6, background: CACHET_GOLD, transform: "rotate(45deg)" }} />
          <span style={{ flex: 1, height: 1, background: CACHET_GOLD }} />
        </div>
      )}
    </>
  );
}
