// Keeps the document shown and the document stored by the host in step, without ever losing a
// write that either side had acknowledged.
//
// The host's document is the base: the last text read or written, named by its revision. The
// user's changes since then are kept as changes (functions of the document) on top of it. A
// write sends the document shown and names the base it was made on; the host stores it only if
// its revision is still that base. When a phone wrote in between, the write is refused, the
// document is read again and the kept changes are applied to it, and that is written. One read
// or write is under way at a time; a reload asked for by a phone's notice goes before a write
// still waiting, so a write-back of an older document is never sent after a newer notice.
//
// Failed writes are retried with a growing delay; a stored document that cannot be read holds
// every write (and is read again with the same delays); one that is read but cannot be loaded is
// never written over without the user's word.
import type { Notice } from "./document/actions";
import type { HostBridge, StoredDocumentRead } from "./host/bridge";
import { createDefaultAppState } from "./document/defaults";
import type { DocumentEnv } from "./document/env";
import {
  loadStoredText,
  readWebCopySync,
  loadWebStorageText,
  readWebStorageText,
  serializeAppState,
  type StorageLike,
  type WebCopySync,
} from "./persistence";
import { BLOCKED_REASONS, frenchReason, type BlockedCause, type Persistence } from "./persistenceState";
import { replayChanges, runRecorded, type ChangeRun, type RecordedChange } from "./replay";
import type { AppState } from "./document/types";

/** Delays between attempts after a failed read or write; the last one repeats. */
export const RETRY_DELAYS_MS = [1000, 2000, 4000, 8000, 15000, 30000] as const;

export interface Timers {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

const globalTimers: Timers = {
  setTimeout: (run, ms) => setTimeout(run, ms),
  clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export interface SyncView {
  hydrated: boolean;
  state: AppState;
  persistence: Persistence;
  /** A previous session's unsaved copy waits for the user's choice. */
  recoveryOffered: boolean;
}

export interface SyncEvents {
  /** The view changed; `shownChanged` when the document shown did. */
  onChange(view: SyncView, shownChanged: boolean): void;
  /**
   * What to keep in web storage: the copy's description, then its text (null: unchanged), made
   * when it is written: a large document's text costs more than the frame that shows the change.
   */
  onWebCopy(sync: WebCopySync, text: (() => string) | null): void;
  /** A phone's document changed the document shown. */
  onPhoneChangeShown(): void;
  /** Kept changes that the newer document refuses (a payment above what is left...) were dropped. */
  onChangesRefused(count: number): void;
  /** A previous session's unsaved changes were put back over the unchanged stored document. */
  onRecovered(): void;
}

export interface DocumentSyncDeps {
  bridge: Pick<HostBridge, "readStoredDocument" | "writePersistedAppState">;
  storage: StorageLike | null;
  env: DocumentEnv;
  events: SyncEvents;
  timers?: Timers;
  /** When the write that follows changes starts: by default at the end of the current task. */
  schedule?: (run: () => void) => void;
}

export interface DocumentSync {
  view(): SyncView;
  /** Applies a change at once; it is kept until the host holds it. Before loading it is not kept. */
  apply(run: ChangeRun): { result: unknown; notices: Notice[] };
  start(): void;
  stop(): void;
  /** A phone stored a document. */
  phoneWrote(): void;
  /** Settles once queued and running writes are answered (or failed); a waiting retry runs now. */
  flush(): Promise<void>;
  /** Settles once the host holds every change applied so far. */
  whenSaved(): Promise<void>;
  /** The user's word: write the document shown over a stored one that cannot be loaded. */
  replaceStored(): void;
  /** The user's choice about a previous session's unsaved copy. */
  restoreCopy(): void;
  discardCopy(): void;
}

/**
 * What a previous session left in web storage. Its text is read at start; it is loaded as a
 * document only when needed (it differs from the stored text, or nothing can be loaded from the
 * host), so a start whose copy matches the stored document parses the document once.
 */
interface StartCopy {
  text: string;
  sync: WebCopySync | null;
  state(): AppState | null;
}

function startCopyOf(text: string, sync: WebCopySync | null, env: DocumentEnv): StartCopy {
  let loaded: AppState | null | undefined;
  return { text, sync, state: () => (loaded === undefined ? (loaded = loadWebStorageText(text, env)) : loaded) };
}

interface Base {
  state: AppState;
  revision: string;
}

interface Blocked {
  cause: BlockedCause;
  reason: string;
  /** The revision of the stored text that cannot be loaded; null when it could not be read. */
  revision: string | null;
}

const replaceWith = (state: AppState, seq: number): RecordedChange => ({
  seq,
  run: () => ({ state, result: undefined, notices: [] }),
  times: [],
  ids: [],
});

export function createDocumentSync(deps: DocumentSyncDeps): DocumentSync {
  const { bridge, storage, env, events } = deps;
  const timers = deps.timers ?? globalTimers;
  const schedule = deps.schedule ?? queueMicrotask;

  let hydrated = false;
  let shown: AppState = createDefaultAppState();
  let base: Base | null = null;
  let baseNeedsWrite = false; // loading changed the stored text (migration), or nothing is stored
  let pending: RecordedChange[] = [];
  let seq = 0;
  let confirmedSeq = 0;
  let blocked: Blocked | null = null;
  let failure: string | null = null;
  let failures = 0;
  let retryTimer: unknown = null;
  let retryAt = 0;
  let busy = false;
  let reloadWanted = true;
  let reloadFromPhone = false;
  let overwriteAllowed = false;
  let live = false;
  let session = 0;
  let pumpQueued = false;
  let startCopy: StartCopy | null = null;
  let startSync: WebCopySync | null = null; // kept once the copy itself is let go
  let decided = false;
  let recovery: AppState | null = null;
  let idleWaiters: Array<() => void> = [];
  let savedWaiters: Array<{ seq: number; resolve: () => void }> = [];

  const needsWrite = () => pending.length > 0 || baseNeedsWrite;
  const canWrite = () => base !== null && blocked === null;

  function persistence(): Persistence {
    if (blocked) return { status: "blocked", reason: blocked.reason, cause: blocked.cause };
    if (!hydrated) return { status: "saving" };
    if (failure !== null && needsWrite()) {
      return { status: "failed", reason: failure, retryInMs: retryTimer ? Math.max(0, retryAt - Date.now()) : null };
    }
    return needsWrite() || busy ? { status: "saving" } : { status: "saved" };
  }

  const view = (): SyncView => ({
    hydrated,
    state: shown,
    persistence: persistence(),
    recoveryOffered: recovery !== null,
  });

  // The copy says which stored revision it grew from, and whether the host holds it as it is.
  function keepWebCopy(withText: boolean): void {
    const revision = base?.revision ?? blocked?.revision ?? startSync?.revision ?? "";
    const copied = shown;
    events.onWebCopy(
      { revision, saved: canWrite() && !needsWrite() },
      withText ? () => serializeAppState(copied) : null,
    );
  }

  function publish(shownChanged: boolean, copyChanged = shownChanged): void {
    if (hydrated && (shownChanged || copyChanged)) keepWebCopy(shownChanged);
    events.onChange(view(), shownChanged);
    settleWaiters();
  }

  function settleWaiters(): void {
    if (canWrite() && !needsWrite()) confirmedSeq = seq;
    const waiting = savedWaiters;
    savedWaiters = [];
    for (const waiter of waiting) {
      if (waiter.seq <= confirmedSeq) waiter.resolve();
      else savedWaiters.push(waiter);
    }
    const moreToDo = live && !retryTimer && (reloadWanted || (canWrite() && needsWrite()) || overwriteAllowed);
    if (!busy && !moreToDo) {
      const idle = idleWaiters;
      idleWaiters = [];
      for (const resolve of idle) resolve();
    }
  }

  function scheduleRetry(): void {
    const delay = RETRY_DELAYS_MS[Math.min(failures, RETRY_DELAYS_MS.length - 1)] as number;
    failures += 1;
    retryAt = Date.now() + delay;
    const mine = session;
    retryTimer = timers.setTimeout(() => {
      retryTimer = null;
      if (mine === session) pump();
    }, delay);
  }

  function cancelRetry(): void {
    if (retryTimer) timers.clearTimeout(retryTimer);
    retryTimer = null;
  }

  function setBase(next: Base, storedText: string | null): void {
    base = next;
    baseNeedsWrite = storedText === null || serializeAppState(next.state) !== storedText;
    const replayed = replayChanges(next.state, pending, env);
    pending = replayed.kept;
    shown = replayed.state;
    if (replayed.refused > 0) events.onChangesRefused(replayed.refused);
  }

  // What to show while the stored document cannot be used: this session's changes on the copy.
  function showFallback(): void {
    if (hydrated) return;
    shown = replayChanges(startCopy?.state() ?? createDefaultAppState(), pending, env).state;
    hydrated = true;
  }

  // The first usable answer decides about what a previous session left in web storage.
  function decideStart(read: StoredDocumentRead & { kind: "stored" | "none" }, loaded: AppState | null): void {
    decided = true;
    const copy = startCopy;
    startCopy = null; // decided: the copy's text and document are not needed any more
    if (read.kind === "none" || !loaded) {
      // Nothing stored: the copy (or the defaults) is the document, written at once.
      setBase({ state: copy?.state() ?? createDefaultAppState(), revision: read.revision }, null);
      return;
    }
    const unsaved = copy?.sync && !copy.sync.saved && copy.text !== read.text ? copy.state() : null;
    if (unsaved && copy?.sync?.revision === read.revision) {
      // Nobody wrote since that copy was made from the stored document: its changes go on top.
      pending.unshift(replaceWith(unsaved, 0));
      events.onRecovered();
    } else if (unsaved) {
      recovery = unsaved;
    }
    setBase({ state: loaded, revision: read.revision }, read.text);
  }

  function onRead(answer: StoredDocumentRead): void {
    const before = shown;
    const wasHydrated = hydrated;
    if (answer.kind === "failed") {
      const reason = frenchReason(answer.error);
      if (base) failure = reason;
      else blocked = { cause: "read-failed", reason: BLOCKED_REASONS["read-failed"](reason), revision: null };
      showFallback();
      reloadWanted = true;
      scheduleRetry();
      publish(shown !== before || !wasHydrated, true);
      return;
    }
    const loaded = answer.kind === "stored" ? loadStoredText(answer.text, env) : null;
    if (answer.kind === "stored" && loaded && "error" in loaded) {
      // Never written over without the user's word; read again now and then, and at a phone's write.
      const cause: BlockedCause =
        blocked?.cause === "unreadable-phone" || (wasHydrated && base) ? "unreadable-phone" : "unreadable";
      blocked = { cause, reason: BLOCKED_REASONS[cause](), revision: answer.revision };
      base = null;
      showFallback();
      reloadWanted = true;
      scheduleRetry();
      publish(shown !== before || !wasHydrated, true);
      return;
    }
    const state = loaded && "state" in loaded ? loaded.state : null;
    const wasBlocked = blocked !== null;
    blocked = null;
    failure = null;
    failures = 0;
    if (!decided) decideStart(answer, state);
    else if (!base || base.revision !== answer.revision) {
      const text = answer.kind === "stored" ? answer.text : null;
      setBase({ state: state ?? base?.state ?? shown, revision: answer.revision }, text);
    }
    hydrated = true;
    // The first load always changes what is shown; later ones are compared by their text.
    const changed = wasHydrated && before !== shown && serializeAppState(before) !== serializeAppState(shown);
    if (changed && wasHydrated && reloadFromPhone) events.onPhoneChangeShown();
    reloadFromPhone = false;
    publish(changed || !wasHydrated, wasBlocked);
  }

  async function read(): Promise<void> {
    const mine = session;
    reloadWanted = false;
    busy = true;
    const answer = await bridge.readStoredDocument();
    if (mine !== session) return;
    busy = false;
    onRead(answer);
  }

  async function write(): Promise<void> {
    const mine = session;
    const sent = shown;
    const count = pending.length;
    const upTo = pending.at(-1)?.seq ?? seq;
    const expected = base?.revision ?? blocked?.revision ?? "";
    busy = true;
    const answer = await bridge.writePersistedAppState(serializeAppState(sent), expected);
    if (mine !== session) return;
    busy = false;
    if (answer.kind === "saved") {
      base = { state: sent, revision: answer.revision };
      baseNeedsWrite = false;
      blocked = null;
      decided = true;
      pending = pending.slice(count);
      confirmedSeq = Math.max(confirmedSeq, upTo);
      failure = null;
      failures = 0;
      publish(false, true);
    } else if (answer.kind === "stale") {
      // Someone wrote since our base: read it, apply our changes to it, write that.
      reloadWanted = true;
      publish(false);
    } else {
      failure = frenchReason(answer.error);
      scheduleRetry();
      publish(false);
    }
  }

  function pump(): void {
    if (!live || busy || retryTimer) return;
    let step: Promise<void> | null = null;
    if (overwriteAllowed && blocked?.revision) {
      overwriteAllowed = false;
      step = write();
    } else if (reloadWanted) step = read();
    else if (canWrite() && needsWrite()) step = write();
    if (!step) {
      settleWaiters();
      return;
    }
    const mine = session;
    void step.finally(() => {
      if (mine !== session) return;
      busy = false;
      pump();
    });
  }

  // Several changes in one handler (or one frame) are written once, as the final document.
  function queuePump(): void {
    if (pumpQueued) return;
    pumpQueued = true;
    schedule(() => {
      pumpQueued = false;
      pump();
    });
  }

  function apply(run: ChangeRun): { result: unknown; notices: Notice[] } {
    const { outcome, change } = runRecorded(run, shown, env, seq + 1);
    if (outcome.state === shown) return { result: outcome.result, notices: outcome.notices };
    shown = outcome.state;
    if (hydrated) {
      seq += 1;
      pending.push(change);
      queuePump();
      publish(true);
    } else {
      events.onChange(view(), true); // replaced by the loaded document
    }
    return { result: outcome.result, notices: outcome.notices };
  }

  return {
    view,
    apply,
    start() {
      session += 1;
      live = true;
      busy = false;
      cancelRetry();
      reloadWanted = true;
      if (!decided && !startCopy) {
        const text = readWebStorageText(storage);
        startSync = text ? readWebCopySync(storage) : null;
        if (text) startCopy = startCopyOf(text, startSync, env);
      }
      pump();
    },
    stop() {
      live = false;
      session += 1;
      cancelRetry();
      settleWaiters();
    },
    phoneWrote() {
      reloadWanted = true;
      reloadFromPhone = true;
      cancelRetry(); // a new document is there: read it now rather than at the next retry
      queuePump();
    },
    flush() {
      return new Promise<void>((resolve) => {
        idleWaiters.push(resolve);
        queueMicrotask(() => {
          if (canWrite()) cancelRetry();
          pump();
          settleWaiters();
        });
      });
    },
    whenSaved() {
      return new Promise<void>((resolve) => {
        savedWaiters.push({ seq, resolve });
        settleWaiters();
      });
    },
    replaceStored() {
      if (!blocked?.revision) return;
      overwriteAllowed = true;
      cancelRetry();
      queuePump();
    },
    restoreCopy() {
      const state = recovery;
      if (!state) return;
      recovery = null;
      seq += 1;
      pending.push(replaceWith(state, seq));
      shown = state;
      publish(true);
      queuePump();
    },
    discardCopy() {
      if (!recovery) return;
      recovery = null;
      publish(false, true);
    },
  };
}
