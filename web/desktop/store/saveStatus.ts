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

/** The kinds of failure the host names when it refuses a read or a write of the document. */
export type StorageErrorKind = "disk_full" | "busy" | "read_only" | "cannot_open" | "damaged" | "io_error";

/** Each kind as the French reason the user reads. */
export const STORAGE_REASONS: Readonly<Record<StorageErrorKind, string>> = {
  busy: "la base de données est occupée par un autre programme",
  disk_full: "le disque est plein",
  read_only: "le fichier de données est en lecture seule",
  cannot_open: "le fichier de données ne peut pas être ouvert",
  damaged: "le fichier de données est endommagé",
  io_error: "le disque a refusé l'écriture",
};

const isStorageErrorKind = (kind: unknown): kind is StorageErrorKind =>
  typeof kind === "string" && Object.hasOwn(STORAGE_REASONS, kind);

/**
 * The host's refusal as a French reason, from the `kind` the host gave it; a refusal without a
 * known kind is named by its text.
 */
export function frenchReason(error: Error): string {
  const { kind } = error as { kind?: unknown };
  if (isStorageErrorKind(kind)) return STORAGE_REASONS[kind];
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
