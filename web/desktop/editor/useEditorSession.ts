import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { localDateText } from "../store/document/dates";
import { getShell } from "../store/host/shell";
import { useAppStore } from "../store/useAppStore";
import type { DraftStorage } from "./draft";
import { openEditorSession, type EditorSession } from "./editorSession";
import { onNewInvoiceRequest, takeNewInvoiceRequest } from "./newInvoiceRequest";

export type EditorOpening = { kind: "loading" } | { kind: "not-found" } | { kind: "open"; session: EditorSession };

function browserDraftStorage(): DraftStorage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null; // storage refused by the browser
  }
}

/**
 * Opens the editor once the stored document has loaded (never on the defaults shown before),
 * follows the document while it is open, and writes a pending autosave when the screen is left
 * or the window closes.
 */
export function useEditorSession(invoiceId: string | undefined): EditorOpening {
  const { hydrated, state, createInvoice, updateInvoice } = useAppStore();
  const documentRef = useRef(state);
  documentRef.current = state;
  const [opening, setOpening] = useState<EditorOpening>({ kind: "loading" });

  // Opened before the browser paints, so the screen never shows an empty frame on the way.
  useLayoutEffect(() => {
    if (!hydrated) return undefined;
    const session = openEditorSession(
      {
        getDocument: () => documentRef.current,
        createInvoice,
        updateInvoice,
        storage: browserDraftStorage(),
        today: () => localDateText(new Date()),
      },
      invoiceId,
    );
    setOpening(session ? { kind: "open", session } : { kind: "not-found" });
    if (!session) return undefined;
    // "Nouvelle facture" asked for before this opening (from another screen), or while it is shown.
    const answerRequest = () => {
      if (takeNewInvoiceRequest()) session.showNewInvoice();
    };
    const stopRequests = session.keepsDraft ? onNewInvoiceRequest(answerRequest) : () => {};
    if (session.keepsDraft) answerRequest();
    // Registered after the store's own handler, so it runs first and the store then awaits the write.
    const stopCloseHandler = getShell()?.onBeforeClose?.(() => void session.flushAutosave()) ?? (() => {});
    return () => {
      stopRequests();
      stopCloseHandler();
      session.dispose();
    };
  }, [hydrated, invoiceId, createInvoice, updateInvoice]);

  useEffect(() => {
    if (opening.kind === "open") opening.session.followDocument();
  }, [state, opening]);

  return opening;
}
