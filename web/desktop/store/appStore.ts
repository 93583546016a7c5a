// The document's owner outside React: applies actions in call order, keeps the document in step
// with the host (documentSync), and raises what follows each change. The React provider is a
// thin layer over it.
import type { HostBridge } from "./host/bridge";
import type { DocumentEnv } from "./document/env";
import { createDocumentSync, type SyncView } from "./documentSync";
import type { RecoveryOffer } from "./previousRun";
import type { Timers } from "./retrySchedule";
import { CHANGES, type ChangeArgs, type ChangeName, type ChangeResult } from "./namedChanges";
import type { StorageLike } from "./documentText";
import type { Persistence } from "./saveStatus";
import { buildReminderSnapshot, sameReminderSnapshot } from "./document/reminders";
import type { AppState, ReminderSnapshot } from "./document/types";

export interface Toaster {
  success(title: string, options?: { description?: string }): unknown;
  error(title: string, options?: { description?: string }): unknown;
}

export interface AppStoreDeps {
  bridge: HostBridge;
  storage: StorageLike | null;
  env: DocumentEnv;
  toast: Toaster;
  setLanguageTag?: (tag: "ar" | "fr") => void;
  timers?: Timers;
  /**
   * When the work that follows a change runs (the host write, the web-storage copy, the reminder
   * snapshot): by default at the end of the current task (the copy: after the frame); the window
   * runs it once the change's outcome is painted.
   */
  schedule?: (run: () => void) => void;
  /** Registers work to finish before the window closes; answers the function that removes it. */
  onBeforeClose?: (handler: () => Promise<void>) => () => void;
}

export interface AppStoreSnapshot {
  hydrated: boolean;
  state: AppState;
  /** Whether the document shown has reached the host. */
  persistence: Persistence;
  /** A previous session's unsaved changes wait for the user's choice (see RecoveryOffer). */
  recovery: RecoveryOffer | null;
}

/** The store's actions: each change of `CHANGES`, under its name, made on the document shown. */
export type AppActions = { [N in ChangeName]: (...args: ChangeArgs<N>) => ChangeResult<N> };

export interface AppStore {
  getSnapshot(): AppStoreSnapshot;
  subscribe(listener: () => void): () => void;
  actions: AppActions;
  /** Loads the document and follows the host; answers the function that stops it. */
  start(): () => void;
  /** Settles when the latest start has loaded (or was stopped). */
  ready(): Promise<void>;
  /** Settles once the host holds every change made so far. */
  whenSaved(): Promise<void>;
  /** Settles once queued and running writes are answered (the window is closing). */
  flush(): Promise<void>;
  /** The user's word to write the document shown over a stored one that cannot be loaded. */
  replaceStoredDocument(): void;
  restoreUnsavedCopy(): void;
  discardUnsavedCopy(): void;
}

export const LIVE_SYNC_NOTICE = "Mise a jour mobile synchronisee";
export const LIVE_SYNC_DESCRIPTION = "Les changements du telephone sont visibles sur desktop.";
export const LIVE_SYNC_NOTICE_INTERVAL_MS = 1200;
export const REFUSED_CHANGES_TITLE = "Modification non appliquée";
export const REFUSED_CHANGES_DESCRIPTION =
  "Après la mise à jour venue du téléphone, une modification faite ici n'était plus possible (par exemple un paiement supérieur au reste à payer).";
export const RECOVERED_TITLE = "Modifications restaurées";
export const RECOVERED_DESCRIPTION =
  "Des modifications de la dernière session, qui n'avaient pas été enregistrées, ont été reprises et enregistrées.";

const setPageLanguage = (tag: "ar" | "fr") => {
  if (typeof document !== "undefined") document.documentElement.lang = tag;
};

export function createAppStore(deps: AppStoreDeps): AppStore {
  const { bridge, storage, env, toast } = deps;
  const setLanguageTag = deps.setLanguageTag ?? setPageLanguage;
  const schedule = deps.schedule ?? queueMicrotask;

  const listeners = new Set<() => void>();
  let snapshot: AppStoreSnapshot;
  let lastNoticeAt = 0;
  let followUpQueued = false;
  let hostReminders: ReminderSnapshot | null = null; // the snapshot the host holds, when known
  let remindersSent = 0;
  let markReady: () => void = () => {};
  let readyPromise: Promise<void> = Promise.resolve();

  // The reminder snapshot and the page's language follow the document, once per handler. A
  // snapshot the host already holds is not sent again: the overdue invoices of a large business
  // make a long message, and most changes leave them as they are.
  function queueFollowUp(): void {
    if (followUpQueued) return;
    followUpQueued = true;
    schedule(() => {
      followUpQueued = false;
      const { state } = snapshot;
      sendReminders(buildReminderSnapshot(state, env.now()));
      setLanguageTag(state.settings.language === "darija" ? "ar" : "fr");
    });
  }

  function sendReminders(reminders: ReminderSnapshot): void {
    if (hostReminders && sameReminderSnapshot(hostReminders, reminders)) return;
    hostReminders = null; // not known until the host answers
    const sent = ++remindersSent;
    void bridge.syncReminderSnapshot(reminders).then((taken) => {
      if (taken && sent === remindersSent) hostReminders = reminders;
    });
  }

  const sync = createDocumentSync({
    bridge,
    storage,
    env,
    timers: deps.timers,
    schedule: deps.schedule,
    afterFrame: deps.schedule,
    events: {
      onChange(view: SyncView, shownChanged: boolean) {
        snapshot = { ...view };
        for (const listener of listeners) listener();
        if (view.hydrated) {
          markReady();
          if (shownChanged) queueFollowUp();
        }
      },
      onPhoneChangeShown() {
        const now = env.now().getTime();
        if (now - lastNoticeAt < LIVE_SYNC_NOTICE_INTERVAL_MS) return;
        lastNoticeAt = now;
        toast.success(LIVE_SYNC_NOTICE, { description: LIVE_SYNC_DESCRIPTION });
      },
      onChangesRefused() {
        toast.error(REFUSED_CHANGES_TITLE, { description: REFUSED_CHANGES_DESCRIPTION });
      },
      onRecovered() {
        toast.success(RECOVERED_TITLE, { description: RECOVERED_DESCRIPTION });
      },
    },
  });
  snapshot = { ...sync.view() };

  // Each action goes by its name, so that a change the host has not taken can be kept in web
  // storage and applied again after a restart.
  function apply<N extends ChangeName>(name: N, ...args: ChangeArgs<N>): ChangeResult<N> {
    const { result, notices } = sync.apply({ name, args });
    for (const notice of notices) void bridge.sendNativeNotification(notice.title, notice.body);
    return result as ChangeResult<N>;
  }

  const names = Object.keys(CHANGES) as ChangeName[];
  const boundActions = Object.fromEntries(
    names.map((name) => [name, (...args: ChangeArgs<typeof name>) => apply(name, ...args)]),
  ) as AppActions;

  return {
    getSnapshot: () => snapshot,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    actions: boundActions,
    start() {
      let stopped = false;
      readyPromise = snapshot.hydrated
        ? Promise.resolve()
        : new Promise<void>((resolve) => {
            markReady = () => {
              markReady = () => {};
              resolve();
            };
          });
      sync.start();
      let unlisten: (() => void) | null = null;
      void bridge
        .onDesktopStateChanged((payload) => {
          if (payload.source === "lan_put" && !stopped) sync.phoneWrote();
        })
        .then((stop) => {
          // An unsubscribe that arrives after the stop is called at once.
          if (stopped) stop();
          else unlisten = stop;
        });
      const unregisterClose = deps.onBeforeClose?.(() => sync.flush()) ?? (() => {});
      return () => {
        stopped = true;
        sync.stop();
        unlisten?.();
        unregisterClose();
        markReady();
      };
    },
    ready: () => readyPromise,
    whenSaved: () => sync.whenSaved(),
    flush: () => sync.flush(),
    replaceStoredDocument: () => sync.replaceStored(),
    restoreUnsavedCopy: () => sync.restoreCopy(),
    discardUnsavedCopy: () => sync.discardCopy(),
  };
}
