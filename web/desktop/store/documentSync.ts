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
//
// Web storage keeps a copy of the document shown and, written down, the changes the host has not
// taken (webCopy.ts): a change is described there before it is sent, and the copy's text, costly
// for a large document, is written once the frame is drawn.
import type { Notice } from "./document/actions";
import type { HostBridge, StoredDocumentRead } from "./host/bridge";
import { createDefaultAppState } from "./document/defaults";
import type { DocumentEnv } from "./document/env";
import {
  changesNotIn,
  readWrittenChanges,
  runOf,
  writtenChange,
  type NamedChange,
  type WrittenChange,
} from "./namedChanges";
import { loadStoredText, serializeAppState, type StorageLike } from "./documentText";
import { BLOCKED_REASONS, frenchReason, type BlockedCause, type Persistence } from "./saveStatus";
import { replayChanges, runRecorded, type RecordedChange } from "./replay";
import { sameJson } from "./sameJson";
import type { AppState } from "./document/types";
import {
  createWebCopyWriter,
  loadWebStorageText,
  readStartCopy,
  type Described,
  type Kept,
  type StartCopy,
  type WebCopyDescription,
} from "./webCopy";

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

/**
 * A previous session's unsaved changes wait for the user's choice, after another writer stored a
 * newer document: "changes" are applied to it again; a "document" (an older session kept only its
 * copy) can only replace it, dropping what the other writer changed.
 */
export type RecoveryOffer = "changes" | "document";

export interface SyncView {
  hydrated: boolean;
  state: AppState;
  persistence: Persistence;
  recovery: RecoveryOffer | null;
}

export interface SyncEvents {
  /** The view changed; `shownChanged` when the document shown did. */
  onChange(view: SyncView, shownChanged: boolean): void;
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
  /** Runs work once the frame under way is drawn (the copy's text). */
  afterFrame?: (run: () => void) => void;
  /** When the write that follows changes starts: by default at the end of the current task. */
  schedule?: (run: () => void) => void;
}

export interface DocumentSync {
  view(): SyncView;
  /** Applies a change at once; it is kept until the host holds it. Before loading it is not kept. */
  apply(change: NamedChange): { result: unknown; notices: Notice[] };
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

// The task after the next frame is drawn (WebKitGTK has no idle callback); a hidden window draws
// no frame, so a timer runs it anyway.
function defaultAfterFrame(run: () => void): void {
  let ran = false;
  const once = () => {
    if (ran) return;
    ran = true;
    run();
  };
  if (typeof requestAnimationFrame !== "function") {
    setTimeout(once, 0);
    return;
  }
  requestAnimationFrame(() => setTimeout(once, 0));
  setTimeout(once, 250);
}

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

interface Base {
  state: AppState;
  revision: string;
}

/** A stored text loaded, with the value it was parsed to. */
interface StoredLoad {
  state: AppState;
  raw: unknown;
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
  const afterFrame = deps.afterFrame ?? defaultAfterFrame;
  const schedule = deps.schedule ?? queueMicrotask;
  const copyWriter = storage ? createWebCopyWriter(storage) : null;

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
  let start: StartState | null = null;
  let startDescription: WebCopyDescription | null = null; // kept once the copy itself is let go
  let decided = false;
  let shownFromCopy = false;
  let recovery: { kind: "changes"; changes: RecordedChange[] } | { kind: "document"; state: AppState } | null = null;
  let kept: Kept = copyWriter ? { copy: true, changes: true } : { copy: false, changes: false };
  let copyTextStale = false;
  let copyQueued = false;
  let written: { state: AppState; text: string } | null = null;
  let idleWaiters: Array<() => void> = [];
  let savedWaiters: Array<{ seq: number; resolve: () => void }> = [];

  const needsWrite = () => pending.length > 0 || baseNeedsWrite;
  const canWrite = () => base !== null && blocked === null;

  function persistence(): Persistence {
    if (blocked) return { status: "blocked", reason: blocked.reason, cause: blocked.cause, shownFromCopy };
    if (!hydrated) return { status: "saving" };
    if (failure !== null && needsWrite()) {
      const retryInMs = retryTimer ? Math.max(0, retryAt - Date.now()) : null;
      return { status: "failed", reason: failure, retryInMs, keptOnComputer: kept.copy || kept.changes };
    }
    return needsWrite() || busy ? { status: "saving" } : { status: "saved" };
  }

  const view = (): SyncView => ({
    hydrated,
    state: shown,
    persistence: persistence(),
    recovery: recovery?.kind ?? null,
  });

  // One serialisation per document, shared by the host's write and the web-storage copy.
  function textOf(state: AppState): string {
    if (written?.state !== state) written = { state, text: serializeAppState(state) };
    return written.text;
  }

  // A previous session's changes still undecided come first; null when any cannot be written down.
  function writtenChanges(): WrittenChange[] | null {
    const carried = decided || !start ? [] : start.changes;
    const mine = pending.map(writtenChange);
    if (!carried || mine.some((change) => change === null)) return null;
    return [...(carried.map(writtenChange) as WrittenChange[]), ...(mine as WrittenChange[])];
  }

  function describe(): Described {
    return {
      revision: base?.revision ?? blocked?.revision ?? startDescription?.revision ?? "",
      saved: canWrite() && !needsWrite(),
      changes: writtenChanges(),
    };
  }

  // The description goes at once (it is small, and it holds the changes not saved); a new text
  // waits for the frame, and meanwhile the description names no copy.
  function keepWebCopy(shownChanged: boolean): void {
    if (!copyWriter) return;
    if (shownChanged) copyTextStale = true;
    kept = copyWriter.describe(describe(), !copyTextStale);
    if (!copyTextStale || copyQueued) return;
    copyQueued = true;
    afterFrame(() => {
      const before = kept.copy || kept.changes;
      writeCopyNow();
      if ((kept.copy || kept.changes) !== before) events.onChange(view(), false);
    });
  }

  function writeCopyNow(): void {
    if (!copyQueued || !copyWriter) return;
    copyQueued = false;
    copyTextStale = false;
    kept = copyWriter.write(describe(), textOf(shown));
  }

  function publish(shownChanged: boolean): void {
    if (hydrated) keepWebCopy(shownChanged);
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
    if (!busy && !moreToDo && idleWaiters.length > 0) {
      writeCopyNow(); // the window may close next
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

  // Written back only when loading changed the content: a phone's text has other key order and
  // spacing, which says nothing.
  function setBase(next: Base, stored: { raw: unknown } | null): void {
    base = next;
    baseNeedsWrite = stored === null || !sameJson(stored.raw, next.state);
    const replayed = replayChanges(next.state, pending, env);
    pending = replayed.kept;
    shown = replayed.state;
    if (replayed.refused > 0) events.onChangesRefused(replayed.refused);
  }

  // What to show while the stored document cannot be used: this session's changes on the copy.
  function showFallback(): void {
    if (hydrated) return;
    const copy = start?.state() ?? null;
    shownFromCopy = copy !== null;
    shown = replayChanges(copy ?? createDefaultAppState(), pending, env).state;
    hydrated = true;
  }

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

  // The first usable answer decides about what a previous session left in web storage.
  function decideStart(read: StoredDocumentRead & { kind: "stored" | "none" }, loaded: StoredLoad | null): void {
    decided = true;
    const left = start;
    start = null; // decided: the copy's text and document are not needed any more
    if (read.kind === "none" || !loaded) {
      // Nothing stored: the copy, described or not (there is nothing newer), or the defaults.
      setBase({ state: left?.state(true) ?? createDefaultAppState(), revision: read.revision }, null);
      return;
    }
    const recovered = left ? recoverUnsaved(left, read) : [];
    pending.unshift(...recovered);
    setBase({ state: loaded.state, revision: read.revision }, loaded);
    if (recovered.length > 0) events.onRecovered();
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
      publish(shown !== before || !wasHydrated);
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
      publish(shown !== before || !wasHydrated);
      return;
    }
    const stored = loaded && "state" in loaded ? loaded : null;
    blocked = null;
    failure = null;
    failures = 0;
    if (!decided) decideStart(answer, stored);
    else if (!base || base.revision !== answer.revision) {
      setBase({ state: stored?.state ?? base?.state ?? shown, revision: answer.revision }, stored);
    }
    hydrated = true;
    // The first load always changes what is shown; later ones are compared by their content.
    const changed = wasHydrated && before !== shown && !sameJson(before, shown);
    if (changed && wasHydrated && reloadFromPhone) events.onPhoneChangeShown();
    reloadFromPhone = false;
    publish(changed || !wasHydrated);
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
    const answer = await bridge.writePersistedAppState(textOf(sent), expected);
    if (mine !== session) return;
    busy = false;
    if (answer.kind === "saved") {
      base = { state: sent, revision: answer.revision };
      baseNeedsWrite = false;
      blocked = null;
      decided = true;
      start = null;
      pending = pending.slice(count);
      confirmedSeq = Math.max(confirmedSeq, upTo);
      failure = null;
      failures = 0;
      publish(false);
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

  function apply(named: NamedChange): { result: unknown; notices: Notice[] } {
    const { outcome, change } = runRecorded(runOf(named), shown, env, seq + 1, named);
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
      if (!decided && !start) {
        const copy = readStartCopy(storage);
        startDescription = copy?.description ?? null;
        if (copy) start = startStateOf(copy, env);
      }
      pump();
    },
    stop() {
      live = false;
      session += 1;
      cancelRetry();
      writeCopyNow();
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
      const offer = recovery;
      if (!offer) return;
      recovery = null;
      if (offer.kind === "document") {
        seq += 1;
        pending.push(replaceWith(offer.state, seq));
        shown = offer.state;
      } else {
        const changes = changesNotIn(shown, offer.changes).map((change) => ({ ...change, seq: (seq += 1) }));
        const replayed = replayChanges(shown, changes, env);
        pending.push(...replayed.kept);
        shown = replayed.state;
        if (replayed.refused > 0) events.onChangesRefused(replayed.refused);
      }
      publish(true);
      queuePump();
    },
    discardCopy() {
      if (!recovery) return;
      recovery = null;
      publish(false);
    },
  };
}
