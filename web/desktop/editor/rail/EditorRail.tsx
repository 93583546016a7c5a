import { MessageCircleMore } from "lucide-react";
import { useState } from "react";
import { toast } from "sonner";
import { useLocation } from "wouter";
import { printInvoice } from "../../print/driver";
import { printTemplateList } from "../../print/registry";
import { buildWhatsappMessage } from "../../store/document/whatsappMessage";
import { openWhatsapp } from "../../store/host/bridge";
import { useAppStore } from "../../store/useAppStore";
import { DEFAULT_PAPER_SIZE, PAPER_SIZES } from "../../store/document/paperSizes";
import type { AppState } from "../../store/document/types";
import type { EditorSession, EditorSnapshot } from "../editorSession";
import { needsAttention, railSaveLine, readinessLine, type EditorView } from "../editorView";
import { availableShortcuts, type ShortcutAction } from "../shortcuts";
import { canSendTo, resolveWhatsappTarget } from "../whatsappLookup";
import { PrinterIcon } from "./PrinterIcon";
import { WhatsappLookup } from "./WhatsappLookup";

export interface EditorRailProps {
  session: EditorSession;
  snapshot: EditorSnapshot;
  view: EditorView;
  document: AppState;
  whatsappFocus: number;
  shortcutActions: Record<ShortcutAction, () => void>;
}

export function EditorRail(props: EditorRailProps) {
  const { session, snapshot, view, document } = props;
  const { saveSettings, recordWhatsappSent } = useAppStore();
  const [, navigate] = useLocation();
  const [suggestionsOpen, setSuggestionsOpen] = useState(false);
  const { settings } = document;
  const chosenPhone = typeof view.chosenClient?.phone === "string" ? view.chosenClient.phone : "";
  const target = resolveWhatsappTarget(snapshot.whatsappQuery, document.clients, chosenPhone);
  const sendAllowed = view.readyToShare && view.shareRefusal === null && canSendTo(target);
  const refusalShown = view.readyToShare && view.shareRefusal !== null;

  // What is printed or sent is the saved invoice with any pending change written first.
  const savedInvoiceNow = () => session.flushAutosave() ?? view.savedInvoice;

  const printAllowed = view.readyToShare && view.shareRefusal === null;

  const print = () => {
    if (view.shareRefusal !== null) {
      toast.error(view.shareRefusal);
      return;
    }
    const invoice = savedInvoiceNow();
    if (invoice && view.chosenClient) printInvoice(invoice, view.chosenClient, settings);
  };

  const send = async () => {
    if (view.shareRefusal !== null) {
      toast.error(view.shareRefusal);
      return;
    }
    session.setWhatsappQuery(target);
    setSuggestionsOpen(false);
    const invoice = savedInvoiceNow();
    if (!invoice) return;
    try {
      await openWhatsapp(target, buildWhatsappMessage(invoice));
    } catch {
      toast.error("Impossible d'ouvrir WhatsApp");
      return;
    }
    recordWhatsappSent(invoice.id);
    toast.success("WhatsApp ouvert");
  };

  return (
    <aside className="rail">
      <div className="rail-status-card" role="status">
        <div
          style={{
            fontSize: 11,
            fontWeight: 700,
            textTransform: "uppercase",
            letterSpacing: "0.08em",
            color: "#8B806D",
          }}
        >
          Etat facture
        </div>
        <div style={{ fontSize: 15, fontWeight: 700, marginTop: 2 }}>{view.displayedNumber}</div>
        <div style={{ fontSize: 12, color: "#7A7060" }}>{railSaveLine(view)}</div>
        <div style={{ fontSize: 12, fontWeight: 600, color: needsAttention(view) ? "#8A3F33" : "#4F6A53" }}>
          {readinessLine(snapshot, view)}
        </div>
      </div>

      <div className="rail-shortcuts">
        {availableShortcuts(view.savedInvoice !== undefined).map((shortcut) => (
          <button
            key={shortcut.action}
            type="button"
            className="rail-shortcut-chip"
            onClick={props.shortcutActions[shortcut.action]}
          >
            <span>{shortcut.label}</span>
            <span className="rail-shortcut-kbd">{shortcut.badge}</span>
          </button>
        ))}
      </div>

      <button
        type="button"
        className="rail-btn-print"
        disabled={!printAllowed}
        aria-describedby={refusalShown ? "rail-share-refusal" : undefined}
        onClick={print}
      >
        <PrinterIcon height={52} />
        Imprimer
      </button>
      {refusalShown && (
        <p id="rail-share-refusal" className="rail-share-refusal">
          {view.shareRefusal}
        </p>
      )}

      <select
        className="rail-select"
        aria-label="Format papier"
        value={settings.paperSize || DEFAULT_PAPER_SIZE}
        onChange={(event) => saveSettings({ paperSize: event.target.value })}
      >
        {PAPER_SIZES.map((size) => (
          <option key={size} value={size}>
            {size}
          </option>
        ))}
      </select>

      <select
        className="rail-select"
        aria-label="Modèle d'impression"
        value={settings.printTemplateId || "template-1"}
        onChange={(event) => saveSettings({ printTemplateId: event.target.value })}
      >
        {printTemplateList.map((template) => (
          <option key={template.id} value={template.id}>
            {template.label}
          </option>
        ))}
      </select>

      <WhatsappLookup
        text={snapshot.whatsappQuery}
        clients={document.clients}
        chosenClientId={snapshot.clientId}
        open={suggestionsOpen}
        onOpenChange={setSuggestionsOpen}
        onText={session.setWhatsappQuery}
        focusRequest={props.whatsappFocus}
      />

      <button
        type="button"
        className="rail-btn-whatsapp"
        aria-label="Envoyer par WhatsApp"
        disabled={!sendAllowed}
        aria-describedby={refusalShown ? "rail-share-refusal" : undefined}
        onClick={() => void send()}
      >
        <MessageCircleMore size={20} aria-hidden="true" />
      </button>

      <button type="button" className="action-btn-ghost" onClick={() => navigate("/invoices")}>
        Toutes les factures
      </button>
    </aside>
  );
}
