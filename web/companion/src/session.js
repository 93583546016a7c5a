// The pairing session: the token in web storage, its check, the server's diagnostics and
// the pairing overlay that stands in front of the page while no usable token is held.
import { jsonFetch } from "./api.js";
import { stopLiveSync } from "./live.js";
import { app } from "./state.js";
import { elements, setConnectionState, setSyncStatus } from "./ui.js";
/** @import { Diagnostics } from "./types" */

export const STORAGE_TOKEN_KEY = "quorix-telu.lan.token";

// The code the page's address carries ("?code=", from the desktop's QR code), read once.
let queryCode = "";

/** @param {string} search */
export function readQueryCode(search) {
  queryCode = new URLSearchParams(search).get("code") || "";
  return queryCode;
}

export function readStoredToken() {
  return localStorage.getItem(STORAGE_TOKEN_KEY) || "";
}

/** @param {string} token */
export function storeToken(token) {
  app.token = token;
  localStorage.setItem(STORAGE_TOKEN_KEY, token);
}

export function clearToken() {
  stopLiveSync();
  app.token = "";
  localStorage.removeItem(STORAGE_TOKEN_KEY);
  setConnectionState(false, "Appairage requis", "warning");
  setSyncStatus("Session mobile non appairee", "warning");
}

export async function validateToken() {
  try {
    await jsonFetch("/api/lan/me", {}, true);
    return true;
  } catch {
    return false;
  }
}

// The code field takes the address's code, else the server's current one, and is never
// changed once it holds text.
export async function loadDiagnostics() {
  try {
    const status = await jsonFetch("/api/lan/diagnostics");
    app.diagnostics = status && typeof status === "object" ? /** @type {Diagnostics} */ (status) : null;
    const pairCode = app.diagnostics?.pairCode ? String(app.diagnostics.pairCode) : "";
    if (elements.pairCodeInput && !elements.pairCodeInput.value) {
      elements.pairCodeInput.value = queryCode || pairCode;
    }
    elements.settingsPairCodeText.textContent = pairCode || "-";
    if (app.connected) setConnectionState(true, "Connecte au desktop", "online");
    else if (app.diagnostics?.enabled === true) {
      setConnectionState(false, "Desktop detecte - appairage requis", "warning");
    } else setConnectionState(false, "Compagnon LAN inactif", "offline");
  } catch {
    app.diagnostics = null;
    elements.settingsPairCodeText.textContent = "-";
    setConnectionState(false, "Desktop LAN introuvable", "offline");
  }
}

// While the overlay is open the page behind it can be neither clicked nor tabbed into.
/** @param {boolean} inert */
function setBackgroundInert(inert) {
  for (const element of [elements.appShell, elements.bottomNav]) {
    if (element) element.inert = inert;
  }
}

/** @param {string} [statusText] */
export function openPairOverlay(statusText) {
  elements.pairOverlay.classList.remove("hidden");
  setBackgroundInert(true);
  elements.pairStatusText.textContent = statusText || "";
  elements.pairCodeInput.focus();
}

export function closePairOverlay() {
  elements.pairOverlay.classList.add("hidden");
  setBackgroundInert(false);
}

export function pairOverlayOpen() {
  return !elements.pairOverlay.classList.contains("hidden");
}
