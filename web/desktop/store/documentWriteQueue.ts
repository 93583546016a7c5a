// Sends the document shown to the host, one read or write at a time, and says how saving stands.
//
// A write names the base it was made on; the host stores it only if its revision is still that
// base, and when another writer stored in between the document is read again (the reload) and
// written once the changes are applied to it. A reload asked for by a phone's notice goes before
// a write still waiting, so a write-back of an older document is never sent after a newer notice.
// Failed reads and writes are tried again after retrySchedule.ts's delays.
import type { HostBridge, StoredDocumentRead } from "./host/bridge";
import type { DocumentWriter } from "./host/documentWriter";
import type { PreviousRun } from "./previousRun";
import type { ReadTaken } from "./reloadFromHost";
import { createRetrySchedule, type Timers } from "./retrySchedule";
import { frenchReason, type Persistence } from "./saveStatus";
import { canWrite, needsWrite, type SyncState } from "./syncState";
import type { Kept } from "./webCopy";

export interface WriteQueueDeps {
  state: SyncState;
  bridge: Pick<HostBridge, "readStoredDocument">;
  writer: Pick<DocumentWriter, "write">;
  timers: Timers;
  /** When the step that follows changes starts. */
  schedule: (run: () => void) => void;
  previousRun: Pick<PreviousRun, "settle">;
  /** Takes a read's answer into the state. */
  takeRead(answer: StoredDocumentRead, fromPhone: boolean): ReadTaken;
  /** The state changed: shows it (and settles the waiters, through `settle`). */
  publish(shownChanged: boolean): void;
  /** Runs before `flush` settles: the window may close next. */
  beforeIdle(): void;
}

export interface DocumentWriteQueue {
  /** Starts a new session with a read of the stored document. */
  start(): void;
  /** Ends the session: an answer still under way changes nothing. */
  stop(): void;
  /** Changes were made: the next step runs when scheduled, once for them all. */
  queue(): void;
  /** A phone stored a document: read it before any write still waiting. */
  phoneWrote(): void;
  /** The user's word: the next write goes over the stored document that cannot be loaded. */
  allowOverwrite(): void;
  /** Settles once queued and running writes are answered (or failed); a waiting retry runs now. */
  flush(): Promise<void>;
  /** Settles once the host holds every change made so far. */
  whenSaved(): Promise<void>;
  /** Settles the waiters the state now answers. */
  settle(): void;
  /** The save status, with what web storage keeps of the changes not saved. */
  persistence(kept: Kept): Persistence;
}

export function createDocumentWriteQueue(deps: WriteQueueDeps): DocumentWriteQueue {
  const { state, bridge } = deps;
  const retry = createRetrySchedule(deps.timers);
  let busy = false;
  let live = false;
  let session = 0;
  let queued = false;
  let reloadWanted = true;
  let reloadFromPhone = false;
  let overwriteAllowed = false;
  let idleWaiters: Array<() => void> = [];
  let savedWaiters: Array<{ seq: number; resolve: () => void }> = [];

  function settle(): void {
    if (canWrite(state) && !needsWrite(state)) state.confirmedSeq = state.seq;
    const waiting = savedWaiters;
    savedWaiters = [];
    for (const waiter of waiting) {
      if (waiter.seq <= state.confirmedSeq) waiter.resolve();
      else savedWaiters.push(waiter);
    }
    const moreToDo =
      live && !retry.waiting() && (reloadWanted || (canWrite(state) && needsWrite(state)) || overwriteAllowed);
    if (!busy && !moreToDo && idleWaiters.length > 0) {
      deps.beforeIdle();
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

  async function read(): Promise<void> {
    const mine = session;
    reloadWanted = false;
    busy = true;
    const answer = await bridge.readStoredDocument();
    if (mine !== session) return;
    busy = false;
    const taken = deps.takeRead(answer, reloadFromPhone);
    if (taken.readAgain) {
      reloadWanted = true;
      scheduleRetry();
    } else {
      retry.reset();
      reloadFromPhone = false;
    }
    deps.publish(taken.shownChanged);
  }

  async function write(): Promise<void> {
    const mine = session;
    const sent = state.shown;
    const count = state.pending.length;
    const upTo = state.pending.at(-1)?.seq ?? state.seq;
    const expected = state.base?.revision ?? state.blocked?.revision ?? "";
    busy = true;
    const answer = await deps.writer.write(sent, expected);
    if (mine !== session) return;
    busy = false;
    if (answer.kind === "saved") {
      state.base = { state: sent, revision: answer.revision };
      state.baseNeedsWrite = false;
      state.blocked = null;
      deps.previousRun.settle();
      state.pending = state.pending.slice(count);
      state.confirmedSeq = Math.max(state.confirmedSeq, upTo);
      state.failure = null;
      retry.reset();
    } else if (answer.kind === "stale") {
      // Someone wrote since our base: read it, apply our changes to it, write that.
      reloadWanted = true;
    } else {
      state.failure = frenchReason(answer.error);
      scheduleRetry();
    }
    deps.publish(false);
  }

  function pump(): void {
    if (!live || busy || retry.waiting()) return;
    let step: Promise<void> | null = null;
    if (overwriteAllowed && state.blocked?.revision) {
      overwriteAllowed = false;
      step = write();
    } else if (reloadWanted) step = read();
    else if (canWrite(state) && needsWrite(state)) step = write();
    if (!step) {
      settle();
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
  function queue(): void {
    if (queued) return;
    queued = true;
    deps.schedule(() => {
      queued = false;
      pump();
    });
  }

  return {
    start() {
      session += 1;
      live = true;
      busy = false;
      retry.cancel();
      reloadWanted = true;
      pump();
    },
    stop() {
      live = false;
      session += 1;
      retry.cancel();
      settle();
    },
    queue,
    phoneWrote() {
      reloadWanted = true;
      reloadFromPhone = true;
      retry.cancel(); // a new document is there: read it now rather than at the next retry
      queue();
    },
    allowOverwrite() {
      overwriteAllowed = true;
      retry.cancel();
      queue();
    },
    flush() {
      return new Promise<void>((resolve) => {
        idleWaiters.push(resolve);
        queueMicrotask(() => {
          if (canWrite(state)) retry.cancel();
          pump();
          settle();
        });
      });
    },
    whenSaved() {
      return new Promise<void>((resolve) => {
        savedWaiters.push({ seq: state.seq, resolve });
        settle();
      });
    },
    settle,
    persistence(kept) {
      const { blocked } = state;
      if (blocked)
        return { status: "blocked", reason: blocked.reason, cause: blocked.cause, shownFromCopy: state.shownFromCopy };
      if (!state.hydrated) return { status: "saving" };
      if (state.failure !== null && needsWrite(state)) {
        const { copy, changes } = kept;
        return {
          status: "failed",
          reason: state.failure,
          retryInMs: retry.remainingMs(),
          keptOnComputer: copy || changes,
        };
      }
      return needsWrite(state) || busy ? { status: "saving" } : { status: "saved" };
    },
  };
}
