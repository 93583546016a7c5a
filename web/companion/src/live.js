// The server's event stream: every store write arrives as a notice, and each notice other
// than the greeting asks for one debounced read.
import { app } from "./state.js";

export const LIVE_SYNC_RECONNECT_MS = 1600;

/** @type {() => void} */
let onNotice = () => {};

// Who hears the change notices (the sync, which reads the document again).
/** @param {() => void} handler */
export function setLiveNoticeHandler(handler) {
  onNotice = handler;
}

function hasEventSources() {
  return typeof globalThis.EventSource === "function";
}

/** @param {string | null | undefined} raw */
export function processLiveSyncEvent(raw) {
  if (raw) {
    try {
      if (JSON.parse(raw)?.type === "connected") return;
    } catch {
      // an unreadable notice still means that something changed
    }
  }
  onNotice();
}

export function stopLiveSync() {
  clearTimeout(app.liveReconnectTimerId);
  app.liveReconnectTimerId = 0;
  if (app.liveEvents) {
    app.liveEvents.close();
    app.liveEvents = null;
  }
}

export function scheduleLiveSyncReconnect() {
  if (!app.token) return;
  clearTimeout(app.liveReconnectTimerId);
  app.liveReconnectTimerId = setTimeout(() => {
    app.liveReconnectTimerId = 0;
    startLiveSync();
  }, LIVE_SYNC_RECONNECT_MS);
}

export function startLiveSync() {
  if (!app.token || !hasEventSources()) return;
  stopLiveSync();
  const source = new EventSource(`/api/lan/events?token=${encodeURIComponent(app.token)}`);
  app.liveEvents = source;
  source.addEventListener("state", (event) => {
    if (app.liveEvents === source) processLiveSyncEvent(event.data);
  });
  // The browser's own reconnection is not used: the first error closes the source.
  source.addEventListener("error", () => {
    if (app.liveEvents !== source) return;
    source.close();
    app.liveEvents = null;
    scheduleLiveSyncReconnect();
  });
}

export function liveSyncAvailable() {
  return hasEventSources();
}
