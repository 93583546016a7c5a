import { useCallback, useEffect, useMemo, useState, useSyncExternalStore } from "react";
import { useLocation } from "wouter";
import { useAppStore, usePersistence } from "../store/useAppStore";
import { NewClientDialog } from "./dialogs/NewClientDialog";
import { NewItemDialog } from "./dialogs/NewItemDialog";
import { summarizeRows } from "./editorModel";
import type { EditorSession } from "./editorSession";
import { deriveEditorView } from "./editorView";
import { FlowStrip } from "./FlowStrip";
import { RINGED } from "./focusRing";
import { requestNewInvoice } from "./newInvoiceRequest";
import { InvoicePaper } from "./paper/InvoicePaper";
import { EditorRail } from "./rail/EditorRail";
import { useEditorShortcuts } from "./useEditorShortcuts";

export type EditorDialog = "client" | "item" | null;

/** The first line's description that is still empty (else the first one's): where writing goes on. */
function firstLineToWrite(): HTMLInputElement | null {
  const descriptions = Array.from(document.querySelectorAll<HTMLInputElement>("input[data-line-description]"));
  return descriptions.find((input) => input.value.trim() === "") ?? descriptions[0] ?? null;
}

/** Where a new invoice is written first: the client search, or the lines once a client is chosen. */
function firstFieldToWrite(): HTMLInputElement | null {
  return document.querySelector<HTMLInputElement>("input[data-client-search]") ?? firstLineToWrite();
}

/** The editor on an open session: progress strip, paper, rail and the two dialogs. */
export function EditorScreen({ session }: { session: EditorSession }) {
  const snapshot = useSyncExternalStore(session.subscribe, session.getSnapshot);
  const { state: document } = useAppStore();
  const [, navigate] = useLocation();
  const summary = useMemo(() => summarizeRows(snapshot.rows), [snapshot.rows]);
  const persistence = usePersistence();
  const view = deriveEditorView(snapshot, document, summary, persistence);

  const [dialog, setDialog] = useState<EditorDialog>(null);
  const [clientDialogName, setClientDialogName] = useState<string | null>(null);
  const [clientSearchFocus, setClientSearchFocus] = useState(false);
  const [whatsappFocus, setWhatsappFocus] = useState(0);
  // The line whose description takes the focus once drawn (a line just added or put back).
  const [focusLineId, setFocusLineId] = useState<string | null>(null);
  const addLine = useCallback(() => {
    session.addRow();
    setFocusLineId(session.getSnapshot().rows.at(-1)?.id ?? null);
  }, [session]);

  // On a stored invoice the new-invoice editor decides: a draft never saved is shown, not dropped.
  const startNewInvoice = useCallback(() => {
    if (session.keepsDraft) session.startNewInvoice();
    else requestNewInvoice();
    navigate("/");
  }, [session, navigate]);

  const focusClientSearch = useCallback(() => {
    if (session.getSnapshot().clientId !== "") session.clearClient();
    setClientSearchFocus(true);
  }, [session]);

  const focusWhatsappLookup = useCallback(() => setWhatsappFocus((count) => count + 1), []);
  const clientSearchFocused = useCallback(() => setClientSearchFocus(false), []);
  const shortcutActions = useMemo(
    () => ({ addRow: addLine, focusClientSearch, focusWhatsappLookup, startNewInvoice }),
    [addLine, focusClientSearch, focusWhatsappLookup, startNewInvoice],
  );

  // The same function at every drawing: the item strip is not drawn again for a key in an amount.
  const openItemDialog = useCallback(() => setDialog("item"), []);
  const openClientDialog = useCallback((name: string) => {
    setClientDialogName(name);
    setDialog("client");
  }, []);

  // "Nouvelle facture" (a button, the shortcut, another screen) answered: the keyboard starts
  // at the first field rather than on the page's body, where the control it came from left it.
  useEffect(() => {
    if (snapshot.newInvoiceAnswers > 0) firstFieldToWrite()?.focus(RINGED);
  }, [snapshot.newInvoiceAnswers]);

  useEditorShortcuts({
    dialogOpen: dialog !== null,
    hasSavedInvoice: view.savedInvoice !== undefined,
    actions: shortcutActions,
  });

  return (
    <>
      <FlowStrip snapshot={snapshot} view={view} />
      <div className="inv-editor-layout">
        <InvoicePaper
          session={session}
          snapshot={snapshot}
          view={view}
          document={document}
          clientSearchFocus={clientSearchFocus}
          onClientSearchFocused={clientSearchFocused}
          onNewClient={openClientDialog}
          onNewItem={openItemDialog}
          onStartNewInvoice={startNewInvoice}
          onAddLine={addLine}
          focusLineId={focusLineId}
          onFocusLine={setFocusLineId}
        />
        <EditorRail
          session={session}
          snapshot={snapshot}
          view={view}
          document={document}
          whatsappFocus={whatsappFocus}
          shortcutActions={shortcutActions}
        />
      </div>
      <NewClientDialog
        open={dialog === "client"}
        initialName={clientDialogName}
        onClose={() => setDialog(null)}
        onCreated={(client) => session.pickClient(client)}
        returnFocusFallback={firstLineToWrite}
      />
      <NewItemDialog open={dialog === "item"} onClose={() => setDialog(null)} />
    </>
  );
}
