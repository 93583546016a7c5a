// Removing a line from the keyboard: the focus moves on to the line that takes its place, and a
// line that held typed work can be put back from the toast, at its place.
import { rowHasContent } from "./editorModel";
import type { EditorSession } from "./editorSession";

export interface UndoToast {
  (
    message: string,
    options: { description: string; duration: number; action: { label: string; onClick(): void } },
  ): unknown;
}

export const LINE_REMOVED = "Ligne supprimée";
const UNDO_HINT = "Alt+T puis Tab, Tab pour atteindre « Annuler ».";
/** Long enough to reach the toast with the keyboard. */
const UNDO_TOAST_MS = 10_000;

export function removeLineByKey(
  session: Pick<EditorSession, "getSnapshot" | "removeRow" | "restoreRow">,
  rowId: string,
  focusLine: (rowId: string) => void,
  showToast: UndoToast,
): void {
  const rows = session.getSnapshot().rows;
  const index = rows.findIndex((row) => row.id === rowId);
  const removed = rows[index];
  if (!removed) return;
  session.removeRow(rowId);
  const left = session.getSnapshot().rows;
  const next = left[Math.min(index, left.length - 1)];
  if (next) focusLine(next.id);
  if (!rowHasContent(removed)) return;
  showToast(LINE_REMOVED, {
    description: UNDO_HINT,
    duration: UNDO_TOAST_MS,
    action: {
      label: "Annuler",
      onClick: () => {
        // The toasts hand the focus back to where it was before Alt+T as soon as it leaves them:
        // leave them first, so that the line put back keeps the focus given to it below.
        if (document.activeElement instanceof HTMLElement) document.activeElement.blur();
        session.restoreRow(removed, index);
        focusLine(removed.id);
      },
    },
  });
}
