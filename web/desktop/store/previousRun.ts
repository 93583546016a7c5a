// What a previous run left in web storage (its copy and the changes the host had not taken), and
// the one decision about it: put back on top of the stored document, offered to the user, or let go.
import type { StoredDocumentRead } from "./host/bridge";
import { createDefaultAppState } from "./document/defaults";
import type { DocumentEnv } from "./document/env";
import type { AppState } from "./document/types";
import type { StorageLike } from "./documentText";
import { readWrittenChanges, writtenChange, type RecordedChange, type WrittenChange } from "./namedChanges";
import {
  loadWebStorageText,
  readStartCopy,
  type OfferDescription,
  type StartCopy,
  type WebCopyDescription,
} from "./webCopy";

/**
 * A previous session's unsaved work waits for the user's choice, after another writer stored a
 * newer document: "changes" are applied to it again; a "document" (an older session kept only its
 * copy) can only replace it, dropping what the other writer changed.
 */
export type RecoveryOffer = "changes" | "document";

/** A copy offered back: its text keeps its place in web storage until the user answers. */
export interface OfferedCopy {
  state: AppState;
  text: string;
  hash: string;
}

/**
 * What restoring puts back: a whole copy first, when only a copy was kept, then changes. It stays
 * offered, across starts, until the user chooses.
 */
export interface Recovery {
  copy: OfferedCopy | null;
  changes: RecordedChange[];
}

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
  /** The copy as an offered one, when it is the one its description names. */
  copyOffered(hash: string | null | undefined): OfferedCopy | null;
  /** What an earlier session offered back and the previous one left unanswered. */
  offered(): Recovery | null;
}

function startStateOf(copy: StartCopy, env: DocumentEnv): StartState {
  let loaded: AppState | null | undefined;
  const load = () => (loaded === undefined ? (loaded = copy.text ? loadWebStorageText(copy.text, env) : null) : loaded);
  const description = copy.description;
  const changes = !description || description.saved ? [] : readWrittenChanges(description.changes);
  function copyOffered(hash: string | null | undefined): OfferedCopy | null {
    const state = hash ? load() : null;
    return state && hash && copy.text !== null ? { state, text: copy.text, hash } : null;
  }
  return {
    copy,
    changes,
    state: (anyCopy = false) => (anyCopy || copy.described() ? load() : null),
    copyOffered,
    offered() {
      const offer = description?.offer;
      if (!offer) return null;
      const offeredCopy = copy.offered() ? copyOffered(offer.copy) : null;
      const offeredChanges = readWrittenChanges(offer.changes) ?? [];
      return offeredCopy || offeredChanges.length > 0 ? { copy: offeredCopy, changes: offeredChanges } : null;
    },
  };
}

// Two offers as one, the older's changes first. A session that holds an offered copy keeps no copy
// of its own, so at most one of the two puts back a copy.
function joined(older: Recovery | null, newer: Recovery | null): Recovery | null {
  if (!older || !newer) return older ?? newer;
  return { copy: newer.copy ?? older.copy, changes: [...older.changes, ...newer.changes] };
}

const isWritten = (change: WrittenChange | null): change is WrittenChange => change !== null;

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
  /** The host holds this run's document: nothing of the previous run is wanted any more, but an offer. */
  settle(): void;
  offer(): RecoveryOffer | null;
  /** The offer not answered yet, as web storage keeps it for the next start. */
  keptOffer(): OfferDescription | null;
  /** The copy the offer puts back, which keeps its place in web storage meanwhile. */
  offeredCopy(): OfferedCopy | null;
  /** Takes the offer away, answering what it was. */
  takeOffer(): Recovery | null;
}

export function createPreviousRun(storage: StorageLike | null, env: DocumentEnv): PreviousRun {
  let start: StartState | null = null;
  let startDescription: WebCopyDescription | null = null; // kept once the copy itself is let go
  let decided = false;
  let recovery: Recovery | null = null;

  // What the previous session had not saved, on the stored document: put on top when nobody wrote
  // since that session's base, else offered to the user.
  function recoverUnsaved(
    left: StartState,
    read: { text: string; revision: string },
  ): { recovered: RecordedChange[]; offer: Recovery | null } {
    const description = left.copy.description;
    if (!description || description.saved) return { recovered: [], offer: null };
    const sameRevision = description.revision === read.revision;
    if (left.changes) {
      if (sameRevision) return { recovered: left.changes, offer: null };
      return { recovered: [], offer: left.changes.length > 0 ? { copy: null, changes: left.changes } : null };
    }
    // Only the copy itself was kept: it can replace the stored document, not be applied to it.
    const unsaved = left.copy.text !== read.text && left.copy.described() ? left.copyOffered(description.hash) : null;
    if (!unsaved) return { recovered: [], offer: null };
    return sameRevision
      ? { recovered: [replaceWith(unsaved.state, 0)], offer: null }
      : { recovered: [], offer: { copy: unsaved, changes: [] } };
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
      // An offer nobody answered is offered again, whatever happened since.
      const carried = left?.offered() ?? null;
      if (read.kind === "none" || !loaded) {
        // Nothing stored: the copy, described or not (there is nothing newer), or the defaults.
        recovery = carried;
        return { state: left?.state(true) ?? createDefaultAppState(), stored: null, recovered: [] };
      }
      const own = left ? recoverUnsaved(left, read) : { recovered: [], offer: null };
      recovery = joined(carried, own.offer);
      return { state: loaded.state, stored: loaded, recovered: own.recovered };
    },
    isDecided: () => decided,
    settle() {
      if (!decided) recovery = start?.offered() ?? null;
      decided = true;
      start = null;
    },
    offer: () => (recovery ? (recovery.copy ? "document" : "changes") : null),
    keptOffer() {
      if (!decided) return startDescription?.offer ?? null;
      if (!recovery) return null;
      return { copy: recovery.copy?.hash ?? null, changes: recovery.changes.map(writtenChange).filter(isWritten) };
    },
    offeredCopy() {
      if (!decided) return start?.copy.offered() ? start.copyOffered(startDescription?.offer?.copy) : null;
      return recovery?.copy ?? null;
    },
    takeOffer() {
      const offer = recovery;
      recovery = null;
      return offer;
    },
  };
}
