// Keeps the document shown and the document stored by the host in step, without ever losing a
// write that either side had acknowledged.
//
// The host's document is the base: the last text read or written, named by its revision. The
// user's changes since then are kept as changes (functions of the document) on top of it until
// the host holds them. This file only wires the parts, which share one state record (syncState.ts):
// - documentWriteQueue.ts sends the document, one read or write at a time, retries, and says how
//   saving stands;
// - reloadFromHost.ts takes a read in, at start or after a phone's write, applying the kept
//   changes again on a newer document;
// - webCopyKeeper.ts keeps web storage's copy and the changes the host has not taken, described
//   there before they are sent;
// - previousRun.ts decides, with the first answer, on what a previous run left there.
import type { Notice } from "./document/actions";
import type { HostBridge } from "./host/bridge";
import type { DocumentEnv } from "./document/env";
import { changesNotIn, runOf, writtenChange, type NamedChange, type WrittenChange } from "./namedChanges";
import type { StorageLike } from "./documentText";
import { createDocumentWriteQueue } from "./documentWriteQueue";
import { createPreviousRun, replaceWith, type RecoveryOffer } from "./previousRun";
import { takeHostRead, type ReloadEvents } from "./reloadFromHost";
import { globalTimers, type Timers } from "./retrySchedule";
import type { Persistence } from "./saveStatus";
import { replayChanges, runRecorded } from "./replay";
import { canWrite, createSyncState, needsWrite } from "./syncState";
import type { AppState } from "./document/types";
import { WEB_STORAGE_LIMIT, type Described } from "./webCopy";
import { createWebCopyKeeper } from "./webCopyKeeper";
import { afterNextFrame } from "./host/afterPaint";
import { createDocumentWriter, type DocumentWriter } from "./host/documentWriter";

export interface SyncView {
  hydrated: boolean;
  state: AppState;
  persistence: Persistence;
  recovery: RecoveryOffer | null;
}

export interface SyncEvents extends ReloadEvents {
  /** The view changed; `shownChanged` when the document shown did. */
  onChange(view: SyncView, shownChanged: boolean): void;
}

export interface DocumentSyncDeps {
  bridge: Pick<HostBridge, "readStoredDocument" | "writePersistedAppState">;
  /** Writes the document to the host and makes its copy's text; by default from a worker. */
  writer?: DocumentWriter;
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

export function createDocumentSync(deps: DocumentSyncDeps): DocumentSync {
  const { bridge, storage, env, events } = deps;
  const state = createSyncState();
  const previousRun = createPreviousRun(storage, env);
  const writer = deps.writer ?? createDocumentWriter(bridge);
  const webCopy = createWebCopyKeeper(storage, deps.afterFrame ?? afterNextFrame, {
    describe,
    shown: () => state.shown,
    copyText: (document) => writer.copyText(document, WEB_STORAGE_LIMIT),
    copyTextNow: (document) => writer.copyTextNow(document, WEB_STORAGE_LIMIT),
    offeredCopy: () => previousRun.offeredCopy(),
    onKeptChanged: () => events.onChange(view(), false),
  });
  const queue = createDocumentWriteQueue({
    state,
    bridge,
    writer,
    timers: deps.timers ?? globalTimers,
    schedule: deps.schedule ?? queueMicrotask,
    previousRun,
    takeRead: (answer, fromPhone) => takeHostRead(state, answer, fromPhone, { env, previousRun, events }),
    publish,
    beforeIdle: () => webCopy.writeNow(),
  });
  const view = (): SyncView => ({
    hydrated: state.hydrated,
    state: state.shown,
    persistence: queue.persistence(webCopy.kept()),
    recovery: previousRun.offer(),
  });

  // A previous session's changes still undecided come first; null when any cannot be written down.
  function writtenChanges(): WrittenChange[] | null {
    const carried = previousRun.carriedChanges();
    const mine = state.pending.map(writtenChange);
    if (!carried || mine.some((change) => change === null)) return null;
    return [...(carried.map(writtenChange) as WrittenChange[]), ...(mine as WrittenChange[])];
  }

  function describe(): Described {
    return {
      revision: state.base?.revision ?? state.blocked?.revision ?? previousRun.revision() ?? "",
      saved: canWrite(state) && !needsWrite(state),
      changes: writtenChanges(),
      offer: previousRun.keptOffer(),
    };
  }

  function publish(shownChanged: boolean): void {
    if (state.hydrated) webCopy.keep(shownChanged);
    events.onChange(view(), shownChanged);
    queue.settle();
  }

  function apply(named: NamedChange): { result: unknown; notices: Notice[] } {
    const { outcome, change } = runRecorded(runOf(named), state.shown, env, state.seq + 1, named);
    if (outcome.state === state.shown) return { result: outcome.result, notices: outcome.notices };
    state.shown = outcome.state;
    if (state.hydrated) {
      state.seq += 1;
      state.pending.push(change);
      queue.queue();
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
      previousRun.readAtStart();
      queue.start();
    },
    stop() {
      webCopy.writeNow();
      queue.stop();
    },
    phoneWrote: () => queue.phoneWrote(),
    flush: () => queue.flush(),
    whenSaved: () => queue.whenSaved(),
    replaceStored() {
      if (!state.blocked?.revision) return;
      queue.allowOverwrite();
    },
    restoreCopy() {
      const offer = previousRun.takeOffer();
      if (!offer) return;
      if (offer.copy) {
        state.seq += 1;
        state.pending.push(replaceWith(offer.copy.state, state.seq));
        state.shown = offer.copy.state;
      }
      const changes = changesNotIn(state.shown, offer.changes).map((change) => ({
        ...change,
        seq: (state.seq += 1),
      }));
      const replayed = replayChanges(state.shown, changes, env);
      state.pending.push(...replayed.kept);
      state.shown = replayed.state;
      if (replayed.refused > 0) events.onChangesRefused(replayed.refused);
      publish(true);
      queue.queue();
    },
    discardCopy() {
      if (!previousRun.takeOffer()) return;
      publish(false);
    },
  };
}
