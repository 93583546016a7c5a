// Whether what the editor shows is in the document, and the document on the host; when it is
// not, why. The save indicator, the rail and the progress strip all say this one thing.
import { isPlausibleCalendarDate } from "../store/document/dates";
import type { Invoice } from "../store/document/types";
import type { RowSummary } from "./editorModel";
import type { EditorSnapshot } from "./editorSession";
import type { Persistence } from "../store/saveStatus";

export type SaveState =
  /** No client and nothing saved: nothing to say (the paper asks for a client). */
  | { kind: "quiet" }
  /** The autosave holds back something on screen. */
  | { kind: "held"; reason: string }
  /** A change waits for the autosave, or nothing has been saved yet. */
  | { kind: "waiting" }
  | { kind: "saving" }
  /** The host did not take the document. */
  | { kind: "failed"; reason: string }
  /** What is on screen is in the document, and the document on the host. */
  | { kind: "saved" };

export const HELD_REASONS = {
  client: "Client requis — non enregistré",
  date: "Date invalide — non enregistré",
  invalid: "Montant invalide — non enregistré",
  undescribed: "Ligne sans description — non enregistrée",
  negative: "Montant négatif non enregistré",
  noLine: "Aucune ligne prête — non enregistré",
} as const;

const FAILED_WITHOUT_REASON = "l'enregistrement a échoué";

function heldReason(snapshot: EditorSnapshot, summary: RowSummary, saved: Invoice | undefined): string | null {
  if (snapshot.clientId === "") return saved ? HELD_REASONS.client : null;
  if (!isPlausibleCalendarDate(snapshot.issueDate)) return HELD_REASONS.date;
  if (summary.invalidCount > 0) return HELD_REASONS.invalid;
  if (summary.undescribedCount > 0) return HELD_REASONS.undescribed;
  if (summary.negativeCount > 0) return HELD_REASONS.negative;
  if (summary.readyRows.length === 0 && saved) return HELD_REASONS.noLine;
  return null;
}

export function deriveSaveState(
  snapshot: EditorSnapshot,
  summary: RowSummary,
  savedInvoice: Invoice | undefined,
  persistence: Persistence,
): SaveState {
  const held = heldReason(snapshot, summary, savedInvoice);
  if (held !== null) return { kind: "held", reason: held };
  if (snapshot.clientId === "") return { kind: "quiet" };
  if (snapshot.saveStatus === "saving") return { kind: "saving" };
  if (snapshot.autosavePending || snapshot.saveStatus !== "saved" || !savedInvoice) return { kind: "waiting" };
  switch (persistence.status) {
    case "saving":
      return { kind: "saving" };
    case "failed":
    case "blocked":
      return { kind: "failed", reason: persistence.reason || FAILED_WITHOUT_REASON };
    default:
      return { kind: "saved" };
  }
}
