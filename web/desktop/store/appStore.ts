// The document's owner outside React: applies actions in call order, saves after each change,
// and follows a phone's writes. The React provider is a thin layer over it.
import * as actions from "./actions";
import type { Outcome } from "./actions";
import type { HostBridge } from "./bridge";
import { createDefaultAppState } from "./defaults";
import type { DocumentEnv } from "./env";
import { logFailure } from "./log";
import {
  loadAppState,
  serializeAppState,
  writeWebStorageCopy,
  type LoadedDocument,
  type StorageLike,
} from "./persistence";
import { createReloadController, type ReloadController } from "./reloadController";
import { buildReminderSnapshot } from "./reminders";
import type {
  ActionResult,
  AppState,
  Client,
  ClientInput,
  ImageAttachment,
  Invoice,
  InvoiceInput,
  PaymentInput,
  ServiceInput,
  Settings,
} from "./types";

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
  sleep?: (ms: number) => Promise<void>;
  /** Reads of an unreadable stored document are retried this often, this far apart. */
  loadRetries?: { attempts: number; delayMs: number };
}

export interface AppStoreSnapshot {
  hydrated: boolean;
  state: AppState;
}

export interface AppActions {
  saveSettings(patch: Partial<Settings>): void;
  createClient(fields: ClientInput): Client;
  updateClient(clientId: string, patch: Partial<Client>): void;
  deleteClient(clientId: string): ActionResult;
  saveService(serviceId: string | null | undefined, fields: ServiceInput): void;
  deleteService(serviceId: string): void;
  createInvoice(input: InvoiceInput): Invoice;
  updateInvoice(invoiceId: string, input: InvoiceInput): Invoice | undefined;
  deleteInvoice(invoiceId: string): void;
  duplicateInvoice(invoiceId: string): Invoice | undefined;
  addPayment(invoiceId: string, input: PaymentInput): ActionResult;
  recordWhatsappSent(invoiceId: string): void;
  toggleInvoiceSeen(invoiceId: string): void;
  addInvoiceImage(invoiceId: string, image: ImageAttachment): void;
  setPaymentProofImage(invoiceId: string, image: ImageAttachment): void;
}

export interface AppStore {
  getSnapshot(): AppStoreSnapshot;
  subscribe(listener: () => void): () => void;
  actions: AppActions;
  /** Loads the document and follows the host; answers the function that stops it. */
  start(): () => void;
  /** Settles when the latest start has loaded and subscribed (or was stopped). */
  ready(): Promise<void>;
}

export const LIVE_SYNC_NOTICE = "Mise a jour mobile synchronisee";
export const LIVE_SYNC_DESCRIPTION = "Les changements du telephone sont visibles sur desktop.";
export const LIVE_SYNC_NOTICE_INTERVAL_MS = 1200;
export const UNREADABLE_DOCUMENT_TITLE = "Impossible de lire les données enregistrées";
export const UNREADABLE_DOCUMENT_DESCRIPTION =
  "Les données affichées viennent de la copie locale. Vos changements restent dans cette copie et ne remplacent pas les données enregistrées tant qu'elles ne sont pas lisibles.";

const setPageLanguage = (tag: "ar" | "fr") => {
  if (typeof document !== "undefined") document.documentElement.lang = tag;
};

const defaultSleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export function createAppStore(deps: AppStoreDeps): AppStore {
  const { bridge, storage, env, toast } = deps;
  const sleep = deps.sleep ?? defaultSleep;
  const setLanguageTag = deps.setLanguageTag ?? setPageLanguage;
  const retries = deps.loadRetries ?? { attempts: 4, delayMs: 500 };

  let snapshot: AppStoreSnapshot = { hydrated: false, state: createDefaultAppState() };
  const listeners = new Set<() => void>();
  let saveQueued = false;
  // Set while the host holds a document we could not read: it must not be overwritten.
  let hostWritesBlocked = false;
  let lastNoticeAt = 0;
  let generation = 0;
  let readyPromise: Promise<void> = Promise.resolve();

  function emit(): void {
    for (const listener of listeners) listener();
  }

  function setState(state: AppState, hydrated = snapshot.hydrated): void {
    snapshot = { hydrated, state };
    emit();
    if (hydrated) queueSave();
  }

  // Several changes in one handler are written once, as the final document.
  function queueSave(): void {
    if (saveQueued) return;
    saveQueued = true;
    queueMicrotask(() => {
      saveQueued = false;
      save(snapshot.state);
    });
  }

  function save(state: AppState): void {
    const text = serializeAppState(state);
    writeWebStorageCopy(storage, text);
    if (!hostWritesBlocked) void bridge.writePersistedAppState(text);
    void bridge.syncReminderSnapshot(buildReminderSnapshot(state, env.now()));
    setLanguageTag(state.settings.language === "darija" ? "ar" : "fr");
  }

  function apply<T>(outcome: Outcome<T>): T {
    if (outcome.state !== snapshot.state) setState(outcome.state);
    for (const notice of outcome.notices) void bridge.sendNativeNotification(notice.title, notice.body);
    return outcome.result;
  }

  const current = () => snapshot.state;
  const boundActions: AppActions = {
    saveSettings: (patch) => apply(actions.saveSettings(current(), patch)),
    createClient: (fields) => apply(actions.createClient(current(), env, fields)),
    updateClient: (id, patch) => apply(actions.updateClient(current(), id, patch)),
    deleteClient: (id) => apply(actions.deleteClient(current(), id)),
    saveService: (id, fields) => apply(actions.saveService(current(), env, id, fields)),
    deleteService: (id) => apply(actions.deleteService(current(), id)),
    createInvoice: (input) => apply(actions.createInvoice(current(), env, input)),
    updateInvoice: (id, input) => apply(actions.updateInvoice(current(), env, id, input)),
    deleteInvoice: (id) => apply(actions.deleteInvoice(current(), env, id)),
    duplicateInvoice: (id) => apply(actions.duplicateInvoice(current(), env, id)),
    addPayment: (id, input) => apply(actions.addPayment(current(), env, id, input)),
    recordWhatsappSent: (id) => apply(actions.recordWhatsappSent(current(), env, id)),
    toggleInvoiceSeen: (id) => apply(actions.toggleInvoiceSeen(current(), env, id)),
    addInvoiceImage: (id, image) => apply(actions.addInvoiceImage(current(), env, id, image)),
    setPaymentProofImage: (id, image) => apply(actions.setPaymentProofImage(current(), env, id, image)),
  };

  const load = () => loadAppState(bridge, storage, env);

  async function reload(isLive: () => boolean): Promise<void> {
    const loaded = await load();
    if (!isLive()) return;
    if (loaded.hostUnreadable) throw new Error("The stored document could not be read");
    hostWritesBlocked = false;
    if (serializeAppState(snapshot.state) === serializeAppState(loaded.state)) return;
    setState(loaded.state);
    const now = env.now().getTime();
    if (now - lastNoticeAt >= LIVE_SYNC_NOTICE_INTERVAL_MS) {
      lastNoticeAt = now;
      toast.success(LIVE_SYNC_NOTICE, { description: LIVE_SYNC_DESCRIPTION });
    }
  }

  async function hydrate(isLive: () => boolean, onStop: (cleanup: () => void) => void): Promise<void> {
    let loaded: LoadedDocument = await load();
    // A stored document that cannot be read now may be readable a moment later.
    for (let attempt = 0; loaded.hostUnreadable && attempt < retries.attempts && isLive(); attempt++) {
      await sleep(retries.delayMs);
      if (isLive()) loaded = await load();
    }
    if (!isLive()) return;
    hostWritesBlocked = loaded.hostUnreadable;
    if (hostWritesBlocked) toast.error(UNREADABLE_DOCUMENT_TITLE, { description: UNREADABLE_DOCUMENT_DESCRIPTION });
    setState(loaded.state, true);

    const controller: ReloadController = createReloadController(
      () => reload(isLive),
      (error) => logFailure("desktop_live_sync_reload_error", error),
    );
    const unlisten = await bridge.onDesktopStateChanged((payload) => {
      if (payload.source === "lan_put" && isLive()) void controller.request();
    });
    onStop(() => {
      controller.dispose();
      unlisten();
    });
  }

  return {
    getSnapshot: () => snapshot,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    actions: boundActions,
    start() {
      const session = ++generation;
      let stopped = false;
      let cleanup: (() => void) | null = null;
      const isLive = () => !stopped && session === generation;
      readyPromise = hydrate(isLive, (stop) => {
        // An unsubscribe that arrives after the stop is called at once.
        if (!isLive()) stop();
        else cleanup = stop;
      }).catch((error) => logFailure("app_state_load_error", error));
      return () => {
        stopped = true;
        cleanup?.();
        cleanup = null;
      };
    },
    ready: () => readyPromise,
  };
}
