// Takes a read of the host's stored document into the sync state: the start's first answer, or the
// reload after another writer (the phone) stored. The changes not yet taken are applied again on
// the newer document; a stored document that cannot be read or loaded is shown as a fallback and
// never taken as the base.
import type { StoredDocumentRead } from "./host/bridge";
import { createDefaultAppState } from "./document/defaults";
import type { DocumentEnv } from "./document/env";
import { loadStoredText } from "./documentText";
import type { PreviousRun, StoredLoad } from "./previousRun";
import { replayChanges } from "./replay";
import { sameJson } from "./sameJson";
import { BLOCKED_REASONS, frenchReason, type BlockedCause } from "./saveStatus";
import type { Base, SyncState } from "./syncState";

export interface ReloadEvents {
  /** A phone's document changed the document shown. */
  onPhoneChangeShown(): void;
  /** Kept changes that the newer document refuses (a payment above what is left...) were dropped. */
  onChangesRefused(count: number): void;
  /** A previous session's unsaved changes were put back over the unchanged stored document. */
  onRecovered(): void;
}

export interface ReloadContext {
  env: DocumentEnv;
  previousRun: PreviousRun;
  events: ReloadEvents;
}

export interface ReadTaken {
  /** The document shown changed, or was shown for the first time. */
  shownChanged: boolean;
  /** The stored document could not be used: read it again after the retry delay. */
  readAgain: boolean;
}

// Written back only when loading changed the content: a phone's text has other key order and
// spacing, which says nothing.
function setBase(state: SyncState, next: Base, stored: { raw: unknown } | null, context: ReloadContext): void {
  state.base = next;
  state.baseNeedsWrite = stored === null || !sameJson(stored.raw, next.state);
  const replayed = replayChanges(next.state, state.pending, context.env);
  state.pending = replayed.kept;
  state.shown = replayed.state;
  if (replayed.refused > 0) context.events.onChangesRefused(replayed.refused);
}

// What to show while the stored document cannot be used: this session's changes on the copy.
function showFallback(state: SyncState, context: ReloadContext): void {
  if (state.hydrated) return;
  const copy = context.previousRun.copyState();
  state.shownFromCopy = copy !== null;
  state.shown = replayChanges(copy ?? createDefaultAppState(), state.pending, context.env).state;
  state.hydrated = true;
}

// The first usable answer decides about what a previous session left in web storage.
function decideStart(
  state: SyncState,
  read: StoredDocumentRead & { kind: "stored" | "none" },
  loaded: StoredLoad | null,
  context: ReloadContext,
): void {
  const decision = context.previousRun.decide(read, loaded);
  state.pending.unshift(...decision.recovered);
  setBase(state, { state: decision.state, revision: read.revision }, decision.stored, context);
  if (decision.recovered.length > 0) context.events.onRecovered();
}

/** Takes the host's answer to a read; `fromPhone`: the read follows a phone's notice. */
export function takeHostRead(
  state: SyncState,
  answer: StoredDocumentRead,
  fromPhone: boolean,
  context: ReloadContext,
): ReadTaken {
  const before = state.shown;
  const wasHydrated = state.hydrated;
  if (answer.kind === "failed") {
    const reason = frenchReason(answer.error);
    if (state.base) state.failure = reason;
    else state.blocked = { cause: "read-failed", reason: BLOCKED_REASONS["read-failed"](reason), revision: null };
    showFallback(state, context);
    return { shownChanged: state.shown !== before || !wasHydrated, readAgain: true };
  }
  const loaded = answer.kind === "stored" ? loadStoredText(answer.text, context.env) : null;
  if (answer.kind === "stored" && loaded && "error" in loaded) {
    // Never written over without the user's word; read again now and then, and at a phone's write.
    const cause: BlockedCause =
      state.blocked?.cause === "unreadable-phone" || (wasHydrated && state.base) ? "unreadable-phone" : "unreadable";
    state.blocked = { cause, reason: BLOCKED_REASONS[cause](), revision: answer.revision };
    state.base = null;
    showFallback(state, context);
    return { shownChanged: state.shown !== before || !wasHydrated, readAgain: true };
  }
  const stored = loaded && "state" in loaded ? loaded : null;
  state.blocked = null;
  state.failure = null;
  if (!context.previousRun.isDecided()) decideStart(state, answer, stored, context);
  else if (!state.base || state.base.revision !== answer.revision) {
    const fallback = state.base?.state ?? state.shown;
    setBase(state, { state: stored?.state ?? fallback, revision: answer.revision }, stored, context);
  }
  state.hydrated = true;
  // The first load always changes what is shown; later ones are compared by their content.
  const changed = wasHydrated && before !== state.shown && !sameJson(before, state.shown);
  if (changed && fromPhone) context.events.onPhoneChangeShown();
  return { shownChanged: changed || !wasHydrated, readAgain: false };
}
