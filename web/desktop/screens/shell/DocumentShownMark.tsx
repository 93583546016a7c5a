import { useLayoutEffect, useRef } from "react";
import { useAppStore } from "../../store/useAppStore";

/** Named in the page's performance timeline once the loaded document is on screen. */
export const DOCUMENT_SHOWN_MARK = "quorix-telu:document-shown";

/**
 * Marks, once, the commit that first shows the loaded document: the window's start-up benchmark
 * counts to the frame painted after it.
 */
export function DocumentShownMark() {
  const { hydrated, state } = useAppStore();
  const marked = useRef(false);
  useLayoutEffect(() => {
    if (!hydrated || marked.current) return;
    marked.current = true;
    performance.mark(DOCUMENT_SHOWN_MARK, { detail: { invoices: state.invoices.length } });
  }, [hydrated, state]);
  return null;
}
