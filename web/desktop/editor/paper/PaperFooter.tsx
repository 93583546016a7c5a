import { formatDateNumeric } from "../../print/format";
import type { Settings } from "../../store/document/types";
import type { EditorSnapshot } from "../editorSession";
import { saveIndicatorText, type EditorView } from "../editorView";
import type { PaperPalette } from "../paperPalette";

export interface PaperFooterProps {
  settings: Settings;
  palette: PaperPalette;
  snapshot: EditorSnapshot;
  view: EditorView;
  onStartNewInvoice(): void;
}

export const SHORTCUTS_HINT =
  "Raccourcis: Ctrl+Shift+L (ligne), Ctrl+Shift+C (client), Ctrl+Shift+W (WhatsApp), Ctrl+Shift+N (nouvelle)";

export function PaperFooter({ settings, palette, snapshot, view, onStartNewInvoice }: PaperFooterProps) {
  const variant = palette.layoutVariant;
  const indicator = saveIndicatorText(view);
  const warns = view.save.kind === "held" || view.save.kind === "failed";
  const footerNote =
    typeof settings.footerNote === "string" && settings.footerNote !== ""
      ? settings.footerNote
      : "Merci pour votre confiance.";
  return (
    <>
      <footer
        style={{
          display: "flex",
          justifyContent: "space-between",
          gap: 16,
          marginTop: 28,
          paddingTop: 12,
          borderTop: `1px solid ${variant === "minimal" ? "#E8E8E8" : palette.separator}`,
          fontSize: 12,
          fontStyle: variant === "vintage" ? "italic" : "normal",
          color: variant === "cachet" ? "#4A5A4A" : "#7A7060",
        }}
      >
        <span>{footerNote}</span>
        <span>{formatDateNumeric(snapshot.issueDate)}</span>
      </footer>
      <div style={{ display: "flex", justifyContent: "space-between", alignItems: "flex-end", gap: 16, marginTop: 18 }}>
        <div>
          <div
            className={`save-indicator ${view.save.kind}`}
            role="status"
            style={warns ? { color: "#8A3F33" } : view.save.kind === "waiting" ? { color: "#B0A898" } : undefined}
          >
            {indicator}
          </div>
          <div className="inv-shortcuts-hint">{SHORTCUTS_HINT}</div>
        </div>
        {view.savedInvoice && (
          <button type="button" className="inv-btn-new" onClick={onStartNewInvoice}>
            + Nouvelle facture
          </button>
        )}
      </div>
    </>
  );
}
