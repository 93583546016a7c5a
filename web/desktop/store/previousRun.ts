// What a previous run left in web storage (its copy and the changes the host had not taken), and
// the one decision about it: put back on top of the stored document, offered to the user, or let go.
import type { StoredDocumentRead } from "./host/bridge";
import { createDefaultAppState } from "./document/defaults";
import type { DocumentEnv } from "./document/env";
import type { AppState } from "./document/types";
import type { StorageLike } from "./documentText";
import { readWrittenChanges } from "./namedChanges";
import type { RecordedChange } from "./replay";
import { loadWebStorageText, readStartCopy, type StartCopy, type WebCopyDescription } from "./webCopy";

/**
 * A previous session's unsaved changes wait for the user's choice, after another writer stored a
 * newer document: "changes" are applied to it again; a "document" (an older session kept only its
 * copy) can only replace it, dropping what the other writer changed.
 */
export type RecoveryOffer = "changes" | "document";

export type Recovery = { kind: "changes"; changes: RecordedChange[] } | { kind: "document"; state: AppState };

/** A stored text loaded, with the value it was parsed to. */
export interface StoredLoad {
  state: AppState;
  raw: unknown;
}

/** The change that replaces the whole document. */
export const replaceWith = (state: AppState, seq: number): RecordedChange => ({
  seq,
  run: () => ({ state, result: undefined, notices: [] }),
  times: [],
  ids: [],
});

/**
 * What a previous session left in web storage. Its text is read at start; it is hashed and loaded
 * as a document only when needed (it is offered, or nothing can be loaded from the host), so a
 * start whose copy is not needed parses the document once.
 */
interface StartState {
  copy: StartCopy;
  /** Its changes the host had not taken (none when it had none); null when they are not known. */
  changes: RecordedChange[] | null;
  /** The copy as a document; only a copy that is the one described unless `anyCopy`. */
  state(anyCopy?: boolean): AppState | null;
}

function startStateOf(copy: StartCopy, env: DocumentEnv): StartState {
  let loaded: AppState | null | undefined;
  const load = () => (loaded === undefined ? (loaded = copy.text ? loadWebStorageText(copy.text, env) : null) : loaded);
  const description = copy.description;
  const changes = !description || description.saved ? [] : readWrittenChanges(description.changes);
  return { copy, changes, state: (anyCopy = false) => (anyCopy || copy.described() ? load() : null) };
}

export interface PreviousRun {
  /** Reads what the previous run left, unless that is read or decided already. */
  readAtStart(): void;
  /** Its changes still undecided, written down before this run's; null when they are not known. */
  carriedChanges(): RecordedChange[] | null;
  /** The stored revision its copy grew from, while nothing newer is known. */
  revision(): string | null;
  /** Its copy as a document, to show while the stored one cannot be used. */
  copyState(): AppState | null;
  /**
   * The first usable answer decides: the base to take (with the stored value it was parsed from,
   * null when nothing usable is stored) and the changes put back on top of it.
   */
  decide(
    read: StoredDocumentRead & { kind: "stored" | "none" },
    loaded: StoredLoad | null,
  ): { state: AppState; stored: StoredLoad | null; recovered: RecordedChange[] };
  isDecided(): boolean;
  /** The host holds this run's document: nothing of the previous run is wanted any more. */
  settle(): void;
  offer(): RecoveryOffer | null;
  /** Takes the offer away, answering what it was. */
  takeOffer(): Recovery | null;
}

export function createPreviousRun(storage: StorageLike | null, env: DocumentEnv): PreviousRun {
  let start: StartState | null = null;
  let startDescription: WebCopyDescription | null = null; // kept once the copy itself is let go
  let decided = false;
  let recovery: Recovery | null = null;

  // What the previous session had not saved, on the stored document: put on top when nobody wrote
  // since that session's base, else offered to the user. Answers the changes put on top.
  function recoverUnsaved(left: StartState, read: { text: string; revision: string }): RecordedChange[] {
    const description = left.copy.description;
    if (!description || description.saved) return [];
    const sameRevision = description.revision === read.revision;
    if (left.changes) {
      if (left.changes.length > 0 && !sameRevision) recovery = { kind: "changes", changes: left.changes };
      return sameRevision ? left.changes : [];
    }
    // Only the copy itself was kept: it can replace the stored document, not be applied to it.
    const unsaved = left.copy.text !== read.text ? left.state() : null;
    if (unsaved && !sameRevision) recovery = { kind: "document", state: unsaved };
    return unsaved && sameRevision ? [replaceWith(unsaved, 0)] : [];
  }

  return {
    readAtStart() {
      if (decided || start) return;
      const copy = readStartCopy(storage);
      startDescription = copy?.description ?? null;
      if (copy) start = startStateOf(copy, env);
    },
    carriedChanges: () => (decided || !start ? [] : start.changes),
    revision: () => startDescription?.revision ?? null,
    copyState: () => start?.state() ?? null,
    decide(read, loaded) {
      decided = true;
      const left = start;
      start = null; // decided: the copy's text and document are not needed any more
      if (read.kind === "none" || !loaded) {
        // Nothing stored: the copy, described or not (there is nothing newer), or the defaults.
        return { state: left?.state(true) ?? createDefaultAppState(), stored: null, recovered: [] };
      }
      const recovered = left ? recoverUnsaved(left, read) : [];
      return { state: loaded.state, stored: loaded, recovered };
    },
    isDecided: () => decided,
    settle() {
      decided = true;
      start = null;
    },
    offer: () => recovery?.kind ?? null,
    takeOffer() {
      const offer = recovery;
      recovery = null;
      return offer;
    },
  };
}
