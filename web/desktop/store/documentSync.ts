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
// taken (webCopyKeeper.ts): a change is described there before it is sent. What a previous run
// left there is decided on with the first answer (previousRun.ts); the delays between attempts are
// retrySchedule.ts's.
import type { Notice } from "./document/actions";
import type { HostBridge, StoredDocumentRead } from "./host/bridge";
import { createDefaultAppState } from "./document/defaults";
import type { DocumentEnv } from "./document/env";
import { changesNotIn, runOf, writtenChange, type NamedChange, type WrittenChange } from "./namedChanges";
import { loadStoredText, serializeAppState, type StorageLike } from "./documentText";
import { createPreviousRun, replaceWith, type RecoveryOffer, type StoredLoad } from "./previousRun";
import { createRetrySchedule, globalTimers, type Timers } from "./retrySchedule";
import { BLOCKED_REASONS, frenchReason, type BlockedCause, type Persistence } from "./saveStatus";
import { replayChanges, runRecorded, type RecordedChange } from "./replay";
import { sameJson } from "./sameJson";
import type { AppState } from "./document/types";
import type { Described } from "./webCopy";
import { createWebCopyKeeper } from "./webCopyKeeper";
import { afterNextFrame } from "./host/afterPaint";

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

export function createDocumentSync(deps: DocumentSyncDeps): DocumentSync {
  const { bridge, storage, env, events } = deps;
  const schedule = deps.schedule ?? queueMicrotask;
  const retry = createRetrySchedule(deps.timers ?? globalTimers);
  const previousRun = createPreviousRun(storage, env);
  const webCopy = createWebCopyKeeper(storage, deps.afterFrame ?? afterNextFrame, {
    describe,
    text: () => textOf(shown),
    onKeptChanged: () => events.onChange(view(), false),
  });

  let hydrated = false;
  let shown: AppState = createDefaultAppState();
  let base: Base | null = null;
  let baseNeedsWrite = false; // loading changed the stored text (migration), or nothing is stored
  let pending: RecordedChange[] = [];
  let seq = 0;
  let confirmedSeq = 0;
  let blocked: Blocked | null = null;
  let failure: string | null = null;
  let busy = false;
  let reloadWanted = true;
  let reloadFromPhone = false;
  let overwriteAllowed = false;
  let live = false;
  let session = 0;
  let pumpQueued = false;
  let shownFromCopy = false;
  let written: { state: AppState; text: string } | null = null;
  let idleWaiters: Array<() => void> = [];
  let savedWaiters: Array<{ seq: number; resolve: () => void }> = [];

  const needsWrite = () => pending.length > 0 || baseNeedsWrite;
  const canWrite = () => base !== null && blocked === null;

  function persistence(): Persistence {
    if (blocked) return { status: "blocked", reason: blocked.reason, cause: blocked.cause, shownFromCopy };
    if (!hydrated) return { status: "saving" };
    if (failure !== null && needsWrite()) {
      const kept = webCopy.kept();
      return {
        status: "failed",
        reason: failure,
        retryInMs: retry.remainingMs(),
        keptOnComputer: kept.copy || kept.changes,
      };
    }
    return needsWrite() || busy ? { status: "saving" } : { status: "saved" };
  }

  const view = (): SyncView => ({
    hydrated,
    state: shown,
    persistence: persistence(),
    recovery: previousRun.offer(),
  });

  // One serialisation per document, shared by the host's write and the web-storage copy.
  function textOf(state: AppState): string {
    if (written?.state !== state) written = { state, text: serializeAppState(state) };
    return written.text;
  }

  // A previous session's changes still undecided come first; null when any cannot be written down.
  function writtenChanges(): WrittenChange[] | null {
    const carried = previousRun.carriedChanges();
    const mine = pending.map(writtenChange);
    if (!carried || mine.some((change) => change === null)) return null;
    return [...(carried.map(writtenChange) as WrittenChange[]), ...(mine as WrittenChange[])];
  }

  function describe(): Described {
    return {
      revision: base?.revision ?? blocked?.revision ?? previousRun.revision() ?? "",
      saved: canWrite() && !needsWrite(),
      changes: writtenChanges(),
    };
  }

  function publish(shownChanged: boolean): void {
    if (hydrated) webCopy.keep(shownChanged);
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
    const moreToDo = live && !retry.waiting() && (reloadWanted || (canWrite() && needsWrite()) || overwriteAllowed);
    if (!busy && !moreToDo && idleWaiters.length > 0) {
      webCopy.writeNow(); // the window may close next
      const idle = idleWaiters;
      idleWaiters = [];
      for (const resolve of idle) resolve();
    }
  }

  function scheduleRetry(): void {
    const mine = session;
    retry.schedule(() => {
      if (mine === session) pump();
    });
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
    const copy = previousRun.copyState();
    shownFromCopy = copy !== null;
    shown = replayChanges(copy ?? createDefaultAppState(), pending, env).state;
    hydrated = true;
  }

  // The first usable answer decides about what a previous session left in web storage.
  function decideStart(read: StoredDocumentRead & { kind: "stored" | "none" }, loaded: StoredLoad | null): void {
    const decision = previousRun.decide(read, loaded);
    pending.unshift(...decision.recovered);
    setBase({ state: decision.state, revision: read.revision }, decision.stored);
    if (decision.recovered.length > 0) events.onRecovered();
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
    retry.reset();
    if (!previousRun.isDecided()) decideStart(answer, stored);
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
      previousRun.settle();
      pending = pending.slice(count);
      confirmedSeq = Math.max(confirmedSeq, upTo);
      failure = null;
      retry.reset();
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
    if (!live || busy || retry.waiting()) return;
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
      retry.cancel();
      reloadWanted = true;
      previousRun.readAtStart();
      pump();
    },
    stop() {
      live = false;
      session += 1;
      retry.cancel();
      webCopy.writeNow();
      settleWaiters();
    },
    phoneWrote() {
      reloadWanted = true;
      reloadFromPhone = true;
      retry.cancel(); // a new document is there: read it now rather than at the next retry
      queuePump();
    },
    flush() {
      return new Promise<void>((resolve) => {
        idleWaiters.push(resolve);
        queueMicrotask(() => {
          if (canWrite()) retry.cancel();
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
      retry.cancel();
      queuePump();
    },
    restoreCopy() {
      const offer = previousRun.takeOffer();
      if (!offer) return;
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
      if (!previousRun.takeOffer()) return;
      publish(false);
    },
  };
}
