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

let redraw = () => {};

// What draws the page after a read (the form and the lists).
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

function setDisabled(element, disabled) {
  if (element) element.disabled = disabled;
}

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
function runQueuedSync(reason) {
  if (app.syncQueued && !app.saveInFlight) {
    app.syncQueued = false;
    synchronizeState(reason, { silent: true, force: true });
  }
}

export async function synchronizeState(reason, options = {}) {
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
let followUp = null;

function undoAll(undos) {
  for (const undo of [...undos].reverse()) undo();
}

// Sends the whole working copy. Resolves with whether the change reached the desktop; when
// it did not, the caller's change (undo) has been taken out of the copy again, so a retry
// cannot make it twice.
export function saveState(reason, undo) {
  const undos = undo ? [undo] : [];
  if (!app.data || !app.token) {
    undoAll(undos);
    return Promise.resolve(false);
  }
  if (app.saveInFlight) {
    app.saveQueued = true;
    if (!followUp) {
      followUp = { undos: [] };
      followUp.outcome = new Promise((resolve) => {
        followUp.resolve = resolve;
      });
    }
    followUp.undos.push(...undos);
    return followUp.outcome;
  }
  return runSave(reason, undos);
}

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
    const pending = followUp;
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
