// Keeps the working copy in step with the stored document: guarded reads and saves, the
// debounced sync requests, the 10-second interval and the service worker. The document is
// read, changed and written by its keeper (keeper.js), beside the page; the page's copy takes
// the keeper's patches, so that it always shows what the keeper holds.
import { askKeeper, setPatchHandler } from "./keeper-link.js";
import { liveSyncAvailable, setLiveNoticeHandler, startLiveSync } from "./live.js";
import { applyPatch } from "./patch.js";
import { clearToken, openPairOverlay, validateToken } from "./session.js";
import { app } from "./state.js";
import { elements, setConnectionState, setSyncStatus, toast } from "./ui.js";
import { formatClockTime } from "./values.js";
/** @import { Action } from "./types" */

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
setPatchHandler((patch) => {
  app.data = applyPatch(app.data, patch);
});

export const SAVE_FAILED_MESSAGE = "Erreur enregistrement.";
// A document larger than the server takes from a phone (413).
export const TOO_LARGE_MESSAGE =
  "Document trop volumineux pour etre enregistre depuis le telephone. Faites cette modification sur le desktop.";
// The desktop kept writing while the phone tried to write after it (409, every attempt).
export const BUSY_MESSAGE = "Le desktop modifie le document en ce moment. Reessayez dans un instant.";

/** @param {number} status */
function saveFailureMessage(status) {
  if (status === 413) return TOO_LARGE_MESSAGE;
  if (status === 409) return BUSY_MESSAGE;
  return SAVE_FAILED_MESSAGE;
}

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
 * @param {{ silent?: boolean, force?: boolean, forceOverlay?: boolean, wholeDocument?: boolean }} [options]
 *   wholeDocument: read the document even when the stored revision is the one the copy holds
 */
export async function synchronizeState(_reason, options = {}) {
  const { silent = false, force = false, forceOverlay = false, wholeDocument = false } = options;
  if (!app.token) {
    if (forceOverlay) openPairOverlay("Appairage requis avant synchronisation.");
    return;
  }
  if (!force && (app.syncInFlight || app.saveInFlight)) {
    app.syncQueued = true;
    return;
  }
  app.syncInFlight = true;
  // The reads the page makes on its own leave the button alone: one that finds nothing new
  // changes nothing on screen.
  if (!silent) {
    setDisabled(elements.syncBtn, true);
    setSyncStatus("Synchronisation en cours...", "warning");
  }

  try {
    const reply = await askKeeper({ op: "read", token: app.token, conditional: !wholeDocument });
    if (reply.outcome === "failed") throw new Error("the document could not be read");
    if (reply.outcome === "stale") {
      // A change or a save overtook the read: its document is older than the copy.
      app.syncQueued = true;
    } else {
      if (reply.outcome === "changed") redraw();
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
    if (!silent) setDisabled(elements.syncBtn, false);
    runQueuedSync("sync queue");
  }
}

/** @typedef {{ saved: boolean, invoiceNumber?: string }} ChangeOutcome */

// The callers waiting for their change to be written, by the change's number.
/** @type {Map<number, (outcome: ChangeOutcome) => void>} */
const waitingChanges = new Map();
let lastChangeId = 0;
let changesBeingMade = 0;

/**
 * @param {number} id
 * @param {ChangeOutcome} outcome
 */
function settleChange(id, outcome) {
  const resolve = waitingChanges.get(id);
  waitingChanges.delete(id);
  if (resolve) resolve(outcome);
}

// "Enregistrer facture" waits while a change is made or written, so that one click makes one
// invoice.
function updateSaveButton() {
  setDisabled(elements.createInvoiceBtn, app.saveInFlight || changesBeingMade > 0);
}

// A change that could not be made on the desktop's newer document: the user is told why.
/** @param {string} message */
function showRefusal(message) {
  elements.saveHint.textContent = message;
  toast(message, "error");
}

// Makes a change to the document and saves it. Resolves once the change is stored (saved), or
// once it is known that it will not be: the save failed, and the change has left the copy
// again, or the desktop's newer document no longer allows it (the user has been told why).
/**
 * @param {string} reason
 * @param {Action} action
 * @returns {Promise<ChangeOutcome>}
 */
export async function commitChange(reason, action) {
  if (!app.data || !app.token) return { saved: false };
  lastChangeId += 1;
  const id = lastChangeId;
  changesBeingMade += 1;
  updateSaveButton();
  let applied;
  try {
    applied = await askKeeper({ op: "change", id, action });
  } finally {
    changesBeingMade -= 1;
    updateSaveButton();
  }
  if (applied.outcome !== "applied") {
    if (applied.outcome === "refused") showRefusal(applied.message);
    return { saved: false };
  }
  /** @type {Promise<ChangeOutcome>} */
  const outcome = new Promise((resolve) => waitingChanges.set(id, resolve));
  saveState(reason);
  return outcome;
}

// Sends the whole working copy (with every change made since the last save). A save asked
// for while one runs is made once that one ends, for all who asked.
/** @param {string} reason */
export function saveState(reason) {
  if (!app.data || !app.token) return Promise.resolve();
  if (app.saveInFlight) {
    app.saveQueued = true;
    return Promise.resolve();
  }
  return runSave(reason);
}

/** @param {string} reason */
async function runSave(reason) {
  app.saveInFlight = true;
  updateSaveButton();
  elements.saveHint.textContent = "Enregistrement sur desktop...";

  const reply = await askKeeper({ op: "save", token: app.token });
  if (reply.outcome === "saved") {
    for (const id of reply.confirmed) settleChange(id, { saved: true, invoiceNumber: reply.numbers?.[id] });
    markExchangeSucceeded();
    elements.saveHint.textContent = `Enregistre sur desktop. ${reason}.`;
    requestSync("post-save");
  } else if (reply.outcome === "failed") {
    for (const id of reply.failed || []) settleChange(id, { saved: false });
    elements.saveHint.textContent = "Echec enregistrement desktop.";
    markExchangeFailed();
    toast(saveFailureMessage(reply.status), "error");
  }
  const refused = "refused" in reply && Array.isArray(reply.refused) ? reply.refused : [];
  for (const { id, message } of refused) {
    settleChange(id, { saved: false });
    showRefusal(message);
  }
  // A failed save took changes out of the copy, a refused write brought in the desktop's
  // document: the whole page shows what the copy now holds.
  if (reply.outcome === "failed" || refused.length) redraw();

  app.saveInFlight = false;
  updateSaveButton();
  if (app.saveQueued) {
    app.saveQueued = false;
    await runSave("sauvegarde differree");
    return;
  }
  runQueuedSync("sync apres save");
}

export function registerPwaSupport() {
  if (!("serviceWorker" in navigator)) return;
  const host = location.hostname.toLowerCase();
  const local = host === "localhost" || host === "127.0.0.1";
  if (!globalThis.isSecureContext && !local) return;
  navigator.serviceWorker.register("/sw.js").catch(() => {});
}
