// Whether the document shown has reached the host, and the French words for when it has not.

export type BlockedCause =
  /** The stored document could not be read at all (the read keeps being retried). */
  | "read-failed"
  /** The stored document was read but cannot be loaded: nothing overwrites it without the user. */
  | "unreadable"
  /** Same, and it is a phone's document that the desktop did not apply. */
  | "unreadable-phone";

export type Persistence =
  /** The host accepted the latest change. */
  | { status: "saved" }
  /** A write is queued or under way (or the document is still loading). */
  | { status: "saving" }
  /** The host refused or could not write; the write is retried. `keptOnComputer`: web storage
   * keeps the changes for the next start. */
  | { status: "failed"; reason: string; retryInMs: number | null; keptOnComputer: boolean }
  /** Writes are held. `shownFromCopy`: what is shown is the copy web storage kept. */
  | { status: "blocked"; reason: string; cause: BlockedCause; shownFromCopy: boolean };

export const UNSAVED_TITLE = "Modifications non enregistrées";

const REASONS: Array<[RegExp, string]> = [
  [/locked|busy/i, "la base de données est occupée par un autre programme"],
  [/full/i, "le disque est plein"],
  [/read-?only/i, "le fichier de données est en lecture seule"],
  [/unable to open|cannot open|no such table|not initialized/i, "le fichier de données ne peut pas être ouvert"],
  [/I\/O|disk/i, "le disque a refusé l'écriture"],
];

/** The host's English error text as a French reason; unknown texts are named as they are. */
export function frenchReason(error: Error): string {
  for (const [pattern, reason] of REASONS) if (pattern.test(error.message)) return reason;
  return `le stockage a répondu : ${error.message}`;
}

export const BLOCKED_REASONS: Record<BlockedCause, (readError?: string) => string> = {
  "read-failed": (readError) => `les données enregistrées n'ont pas pu être lues (${readError ?? "erreur inconnue"})`,
  unreadable: () => "les données enregistrées sont illisibles",
  "unreadable-phone": () => "le document envoyé par le téléphone est illisible",
};

// Web storage refused the copy and the changes (the document outgrew it, or storage is refused).
const NOT_KEPT = "cet ordinateur n'a pas pu en garder de copie (espace de stockage local plein ou refusé)";

/** The lasting notice's sentences for a state that is not "saved". */
export function noticeText(persistence: Persistence): { title: string; detail: string } | null {
  switch (persistence.status) {
    case "failed":
      return {
        title: `${UNSAVED_TITLE} : ${persistence.reason}.`,
        detail: persistence.keptOnComputer
          ? "Nouvel essai automatique ; vos modifications restent affichées et gardées sur cet ordinateur."
          : `Nouvel essai automatique ; vos modifications restent affichées, mais ${NOT_KEPT} : gardez la fenêtre ouverte jusqu'à leur enregistrement.`,
      };
    case "blocked":
      if (persistence.cause === "read-failed") {
        return {
          title: `${UNSAVED_TITLE} : ${persistence.reason}.`,
          detail: persistence.shownFromCopy
            ? "Nouvel essai automatique ; les données affichées viennent de la copie gardée sur cet ordinateur."
            : "Nouvel essai automatique ; aucune copie n'était gardée sur cet ordinateur : vos données s'afficheront une fois lues.",
        };
      }
      if (persistence.cause === "unreadable-phone") {
        return {
          title: "Le document envoyé par le téléphone n'a pas pu être lu et n'a pas été appliqué.",
          detail: `${UNSAVED_TITLE} : rien n'est écrit par-dessus sans votre accord.`,
        };
      }
      return {
        title: `${UNSAVED_TITLE} : ${persistence.reason}.`,
        detail: persistence.shownFromCopy
          ? "Les données affichées viennent de la copie gardée sur cet ordinateur ; rien n'est écrit par-dessus sans votre accord."
          : "Aucune copie n'était gardée sur cet ordinateur ; rien n'est écrit par-dessus sans votre accord.",
      };
    default:
      return null;
  }
}
