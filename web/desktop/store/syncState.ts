// What the document's sync knows, in one record shared by the write queue and the reload: the
// document shown, the host's document it grew from, the changes the host has not taken yet, and
// why nothing can be written when that is so.
import { createDefaultAppState } from "./document/defaults";
import type { AppState } from "./document/types";
import type { RecordedChange } from "./namedChanges";
import type { BlockedCause } from "./saveStatus";

/** The host's document: the last text read or written, named by its revision. */
export interface Base {
  state: AppState;
  revision: string;
}

export interface Blocked {
  cause: BlockedCause;
  reason: string;
  /** The revision of the stored text that cannot be loaded; null when it could not be read. */
  revision: string | null;
}

export interface SyncState {
  /** A document (the host's, or the fallback while it cannot be used) is shown. */
  hydrated: boolean;
  shown: AppState;
  /** The document shown is the previous run's copy, the stored one being unusable. */
  shownFromCopy: boolean;
  base: Base | null;
  /** Loading changed the stored text (migration), or nothing is stored. */
  baseNeedsWrite: boolean;
  /** The changes since the base, in the order they were made. */
  pending: RecordedChange[];
  /** The number of the last change made, and of the last one the host holds. */
  seq: number;
  confirmedSeq: number;
  blocked: Blocked | null;
  /** The French reason of the last failed read or write, while the host holds a base. */
  failure: string | null;
}

export function createSyncState(): SyncState {
  return {
    hydrated: false,
    shown: createDefaultAppState(),
    shownFromCopy: false,
    base: null,
    baseNeedsWrite: false,
    pending: [],
    seq: 0,
    confirmedSeq: 0,
    blocked: null,
    failure: null,
  };
}

export const needsWrite = (state: SyncState): boolean => state.pending.length > 0 || state.baseNeedsWrite;

export const canWrite = (state: SyncState): boolean => state.base !== null && state.blocked === null;
