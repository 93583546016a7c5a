import { useCallback, useState, type CSSProperties } from "react";
import { Plus } from "lucide-react";
import { toast } from "sonner";
import type { AppState, Client, Service } from "../../store/document/types";
import type { EditorSession, EditorSnapshot } from "../editorSession";
import { inlineAlertText, type EditorView } from "../editorView";
import { completesTypedLine } from "../itemChoice";
import { removeLineByKey } from "../lineRemoval";
import { paperMaxWidth, paperPalette, type PaperPalette } from "../paperPalette";
import { ClientBlock } from "./ClientBlock";
import { ItemStrip, ServiceNames } from "./ItemStrip";
import { LinesTable } from "./LinesTable";
import { PaperFooter } from "./PaperFooter";
import { PaperHeader } from "./PaperHeader";
import { TotalBox } from "./TotalBox";

export interface InvoicePaperProps {
  session: EditorSession;
  snapshot: EditorSnapshot;
  view: EditorView;
  document: AppState;
  clientSearchFocus: boolean;
  onClientSearchFocused(): void;
  onNewClient(name: string): void;
  onNewItem(): void;
  onStartNewInvoice(): void;
  /** Adds a line and puts the cursor in it. */
  onAddLine(): void;
  /** The line whose description takes the focus once drawn, and where the focus goes next. */
  focusLineId: string | null;
  onFocusLine(rowId: string | null): void;
}

function paperStyle(palette: PaperPalette, paperSize: unknown): CSSProperties {
  const variant = palette.layoutVariant;
  return {
    flex: "1 1 0",
    minWidth: 0,
    maxWidth: paperMaxWidth(paperSize),
    background: palette.paperBg,
    padding: variant === "cachet" ? "0 52px 44px" : "44px 52px",
    border: variant === "vintage" ? `1px solid ${palette.separator}` : undefined,
  };
}

function cornerMark(palette: PaperPalette, corner: "top-left" | "bottom-right"): CSSProperties {
  const edge = `1px solid ${palette.separator}`;
  const base: CSSProperties = { position: "absolute", width: 38, height: 38, pointerEvents: "none" };
  return corner === "top-left"
    ? { ...base, top: 10, left: 10, borderTop: edge, borderLeft: edge }
    : { ...base, bottom: 10, right: 10, borderBottom: edge, borderRight: edge };
}

const alertColours = {
  warning: { borderColor: "#E5B0A8", background: "#FFF4F2", color: "#8A3F33" },
  notice: { borderColor: "#D5CCBD", background: "#F8F4EC", color: "#5F5445" },
};

const sectionLabel = (color: string): CSSProperties => ({
  fontSize: 11,
  fontWeight: 600,
  letterSpacing: "0.08em",
  textTransform: "uppercase",
  color,
  marginBottom: 8,
});

/** The editable invoice, laid out and coloured like the chosen print design. */
export function InvoicePaper(props: InvoicePaperProps) {
  const { session, snapshot, view, document } = props;
  const { settings } = document;
  const palette = paperPalette(settings);
  const variant = palette.layoutVariant;
  const alert = inlineAlertText(snapshot, view);

  // The line whose description was last focused: the strip offers the items its text matches,
  // and choosing one of them completes that line rather than filling another.
  const [typingRowId, setTypingRowId] = useState<string | null>(null);
  const typed = snapshot.rows.find((row) => row.id === typingRowId)?.description ?? "";
  const applyItem = useCallback(
    (service: Service) => {
      const row = session.getSnapshot().rows.find((candidate) => candidate.id === typingRowId);
      if (row && completesTypedLine(row.description, service, document.services)) {
        session.setRowDescription(row.id, service.name);
      } else {
        session.applyService(service);
      }
    },
    [session, typingRowId, document.services],
  );

  const { onFocusLine } = props;
  const removeByKey = useCallback(
    (rowId: string) => removeLineByKey(session, rowId, onFocusLine, toast),
    [session, onFocusLine],
  );
  const lineFocused = useCallback(() => onFocusLine(null), [onFocusLine]);

  // Once a client is chosen the search gives way to the client's name: writing goes on at line 1.
  const pickClient = useCallback(
    (client: Client) => {
      session.pickClient(client);
      onFocusLine(session.getSnapshot().rows[0]?.id ?? null);
    },
    [session, onFocusLine],
  );

  return (
    <div className="inv-paper" style={paperStyle(palette, settings.paperSize)}>
      {variant === "vintage" && (
        <>
          <span aria-hidden="true" style={cornerMark(palette, "top-left")} />
          <span aria-hidden="true" style={cornerMark(palette, "bottom-right")} />
          <div
            style={{
              textAlign: "center",
              textTransform: "uppercase",
              letterSpacing: "0.4em",
              fontSize: 12,
              color: palette.headerText,
              borderTop: `1px solid ${palette.separator}`,
              borderBottom: `1px solid ${palette.separator}`,
              padding: "6px 0",
              marginBottom: 24,
            }}
          >
            Facture
          </div>
        </>
      )}
      {variant === "minimal" && <div style={{ height: 2, background: "#0A0A0A", marginBottom: 28 }} />}

      <PaperHeader
        settings={settings}
        palette={palette}
        displayedNumber={view.displayedNumber}
        isSaved={view.savedInvoice !== undefined}
        issueDate={snapshot.issueDate}
        onIssueDate={session.setIssueDate}
      />

      <section style={{ margin: "28px 0 24px" }}>
        <div style={sectionLabel(variant === "cachet" ? "#C4901A" : palette.accentColor)}>Facturer à</div>
        <ClientBlock
          session={session}
          snapshot={snapshot}
          client={view.chosenClient}
          clients={document.clients}
          palette={palette}
          focusRequested={props.clientSearchFocus}
          onFocused={props.onClientSearchFocused}
          onPickClient={pickClient}
          onNewClient={props.onNewClient}
        />
      </section>

      <section style={{ marginBottom: 18 }}>
        <div style={sectionLabel(palette.accentColor)}>Items</div>
        <ItemStrip
          services={document.services}
          invoices={document.invoices}
          typed={typed}
          onApply={applyItem}
          onNewItem={props.onNewItem}
        />
      </section>

      <ServiceNames services={document.services} />
      <LinesTable
        rows={view.summary.rows}
        palette={palette}
        onDescription={session.setRowDescription}
        onDescriptionFocus={setTypingRowId}
        onAmount={session.setRowAmountText}
        onRemove={session.removeRow}
        onRemoveByKey={removeByKey}
        focusRowId={props.focusLineId}
        onRowFocused={lineFocused}
      />

      {alert && (
        <div
          className="inv-inline-alert"
          role="status"
          style={view.correctionsNeeded ? alertColours.warning : alertColours.notice}
        >
          {alert}
        </div>
      )}

      <button
        type="button"
        onClick={props.onAddLine}
        className="flex items-center gap-1.5"
        style={{
          border: `1px dashed ${palette.separatorColor}`,
          background: "transparent",
          padding: "7px 12px",
          fontSize: 13,
          color: "#786D5D",
          cursor: "pointer",
          marginTop: 10,
        }}
      >
        <Plus size={14} aria-hidden="true" /> Ajouter ligne
      </button>

      <TotalBox total={view.summary.total} palette={palette} />

      <section style={{ marginTop: 24 }}>
        <label htmlFor="invoice-notes" style={{ ...sectionLabel(palette.accentColor), display: "block" }}>
          Note
        </label>
        {/* Named by its caption as written: WebKit would name it by the label as drawn, in capitals. */}
        <textarea
          id="invoice-notes"
          aria-label="Note"
          className="inv-field"
          rows={2}
          value={snapshot.notes}
          placeholder="Conditions de paiement, remarques…"
          onChange={(event) => session.setNotes(event.target.value)}
          style={{ resize: "vertical" }}
        />
      </section>

      <PaperFooter
        settings={settings}
        palette={palette}
        snapshot={snapshot}
        view={view}
        onStartNewInvoice={props.onStartNewInvoice}
      />
    </div>
  );
}
