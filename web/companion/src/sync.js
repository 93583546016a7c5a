// Keeps the working copy in step with the stored document: guarded reads and saves, the
// debounced sync requests, the 10-second interval and the service worker.
import { jsonFetch } from "./api.js";
import { normalizeState } from "./document.js";
import { liveSyncAvailable, setLiveNoticeHandler, startLiveSync } from "./live.js";
import { clearToken, openPairOverlay, validateToken } from "./session.js";
import { app, noteLocalChange } from "./state.js";
import { elements, setConnectionState, setSyncStatus, toast } from "./ui.js";
import { formatClockTime } from "./values.js";

export const AUTO_SYNC_INTERVAL_MS = 10000;
const SYNC_REQUEST_DELAY_MS = 120;

/** @type {() => void} */
let redraw = () => {};

// What draws the page after a read (the form and the lists).
/** @param {() => void} handler */
export function setRedraw(handler) {
  redraw = handler;
}

setLiveNoticeHandler(() => requestSync("live-event"));

function markExchangeSucceeded() {
  app.lastSyncAt = new Date();
  setConnectionState(true, "Connecte au desktop", "online");
  setSyncStatus(`Synchronise a ${formatClockTime(app.lastSyncAt)}`, "online");
}

function markExchangeFailed() {
  setSyncStatus("Erreur sync. Reessayez.", "offline");
  setConnectionState(false, "Connexion desktop instable", "offline");
}

/**
 * @param {HTMLButtonElement | null} element
 * @param {boolean} disabled
 */
function setDisabled(element, disabled) {
  if (element) element.disabled = disabled;
}

/** @param {string} reason */
export function requestSync(reason) {
  clearTimeout(app.syncRequestTimerId);
  app.syncRequestTimerId = setTimeout(() => {
    app.syncRequestTimerId = 0;
    synchronizeState(reason, { silent: true });
  }, SYNC_REQUEST_DELAY_MS);
}

export function startAutoSync() {
  clearInterval(app.autoSyncTimerId);
  app.autoSyncTimerId = setInterval(() => requestSync("auto"), AUTO_SYNC_INTERVAL_MS);
}

// Runs the follow-up marked during a sync, unless a save will run it at its own end.
/** @param {string} reason */
function runQueuedSync(reason) {
  if (app.syncQueued && !app.saveInFlight) {
    app.syncQueued = false;
    synchronizeState(reason, { silent: true, force: true });
  }
}

/**
 * @param {string} _reason what asked for the read: a label, the read is the same for all
 * @param {{ silent?: boolean, force?: boolean, forceOverlay?: boolean }} [options]
 */
export async function synchronizeState(_reason, options = {}) {
  const { silent = false, force = false, forceOverlay = false } = options;
  if (!app.token) {
    if (forceOverlay) openPairOverlay("Appairage requis avant synchronisation.");
    return;
  }
  if (!force && (app.syncInFlight || app.saveInFlight)) {
    app.syncQueued = true;
    return;
  }
  app.syncInFlight = true;
  setDisabled(elements.syncBtn, true);
  if (!silent) setSyncStatus("Synchronisation en cours...", "warning");

  // A reply to a read that a local change or a save overtook is older than the copy: it is
  // dropped, and a fresh read follows.
  const writeSeqAtStart = app.writeSeq;
  const saveRanAtStart = app.saveInFlight;
  try {
    const stored = await jsonFetch("/api/lan/state", {}, true);
    if (app.writeSeq !== writeSeqAtStart || saveRanAtStart) {
      app.syncQueued = true;
    } else {
      app.data = normalizeState(stored);
      redraw();
      markExchangeSucceeded();
      if (app.token && !app.liveEvents && liveSyncAvailable()) startLiveSync();
      if (!silent) toast("Etat actualise.");
    }
  } catch {
    markExchangeFailed();
    if (!(await validateToken())) {
      clearToken();
      openPairOverlay("Session expiree. Reappairez ce telephone.");
    }
    if (!silent) toast("Synchronisation impossible.", "error");
  } finally {
    app.syncInFlight = false;
    setDisabled(elements.syncBtn, false);
    runQueuedSync("sync queue");
  }
}

// The save asked for while one runs: one follow-up for all such callers, with the undo of
// each caller's change should it fail.
/** @typedef {{ undos: (() => unknown)[], outcome: Promise<boolean>, resolve: (saved: boolean) => void }} FollowUp */
/** @type {FollowUp | null} */
let followUp = null;

/** @param {(() => unknown)[]} undos */
function undoAll(undos) {
  for (const undo of [...undos].reverse()) undo();
}

// Sends the whole working copy. Resolves with whether the change reached the desktop; when
// it did not, the caller's change (undo) has been taken out of the copy again, so a retry
// cannot make it twice.
/**
 * @param {string} reason
 * @param {() => unknown} [undo]
 * @returns {Promise<boolean>}
 */
export function saveState(reason, undo) {
  const undos = undo ? [undo] : [];
  if (!app.data || !app.token) {
    undoAll(undos);
    return Promise.resolve(false);
  }
  if (app.saveInFlight) {
    app.saveQueued = true;
    if (!followUp) {
      /** @type {(saved: boolean) => void} */
      let resolve = () => {};
      /** @type {Promise<boolean>} */
      const outcome = new Promise((settle) => {
        resolve = settle;
      });
      followUp = { undos: [], outcome, resolve };
    }
    followUp.undos.push(...undos);
    return followUp.outcome;
  }
  return runSave(reason, undos);
}

/**
 * @param {string} reason
 * @param {(() => unknown)[]} undos
 * @returns {Promise<boolean>}
 */
async function runSave(reason, undos) {
  app.saveInFlight = true;
  noteLocalChange();
  setDisabled(elements.createInvoiceBtn, true);
  elements.saveHint.textContent = "Enregistrement sur desktop...";

  let saved = false;
  try {
    await jsonFetch("/api/lan/state", { method: "PUT", body: JSON.stringify(app.data) }, true);
    saved = true;
    markExchangeSucceeded();
    elements.saveHint.textContent = `Enregistre sur desktop. ${reason}.`;
    requestSync("post-save");
  } catch {
    undoAll(undos);
    elements.saveHint.textContent = "Echec enregistrement desktop.";
    markExchangeFailed();
    toast("Erreur enregistrement.", "error");
  }

  app.saveInFlight = false;
  noteLocalChange();
  setDisabled(elements.createInvoiceBtn, false);
  if (app.saveQueued) {
    app.saveQueued = false;
    const pending = /** @type {FollowUp} */ (followUp); // made when the save was marked
    followUp = null;
    pending.resolve(await runSave("sauvegarde differree", pending.undos));
    return saved;
  }
  runQueuedSync("sync apres save");
  return saved;
}

export function registerPwaSupport() {
  if (!("serviceWorker" in navigator)) return;
  const host = location.hostname.toLowerCase();
  const local = host === "localhost" || host === "127.0.0.1";
  if (!globalThis.isSecureContext && !local) return;
  navigator.serviceWorker.register("/sw.js").catch(() => {});
}
