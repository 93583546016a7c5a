// The only place the page talks to the host; every call also works in a plain browser.
import { asError, logFailure } from "./log";
import { toWhatsappPhone, whatsappChatLink } from "../document/phone";
import { getShell } from "./shell";
import type { AppStateChangedPayload, LanServerStatus, ReminderSnapshot, WhatsappLink } from "../document/types";
import { isPlainObject } from "../document/values";

export const defaultLanStatus: Readonly<LanServerStatus> = Object.freeze({
  enabled: false,
  starting: false,
  host: "0.0.0.0",
  port: 8787,
  lanUrl: null,
  lanUrls: [],
  pairCode: null,
  tokenIssued: false,
  networkWarning: null,
  lastError: null,
  pairingBlockedUntil: null,
  failedPairings: 0,
});

const stoppedStatus = (lastError: string | null = null): LanServerStatus => ({
  ...defaultLanStatus,
  lanUrls: [],
  lastError,
});

async function invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown> {
  const shell = getShell();
  if (!shell) throw new Error("Not running in the desktop shell");
  try {
    return await shell.invoke(cmd, args);
  } catch (reason) {
    throw asError(reason);
  }
}

/**
 * What the host holds: a document with its revision, nothing (revision ""), or a read that
 * failed (never confused with nothing). A revision names one exact stored text; any writer, the
 * phone's included, moves it.
 */
export type StoredDocumentRead =
  | { kind: "stored"; text: string; revision: string }
  | { kind: "none"; revision: string }
  | { kind: "failed"; error: Error };

/** The revision of "nothing stored yet". */
export const NO_DOCUMENT_REVISION = "";

const isText = (value: unknown): value is string => typeof value === "string";

export async function readStoredDocument(): Promise<StoredDocumentRead> {
  if (!getShell()) return { kind: "none", revision: NO_DOCUMENT_REVISION };
  try {
    const reply = await invoke("read_persisted_app_state");
    if (!isPlainObject(reply) || !isText(reply.revision))
      throw new Error("The host's reply to a read is not understood");
    if (reply.text === null) return { kind: "none", revision: reply.revision };
    if (!isText(reply.text)) throw new Error("The stored document is not a text");
    if (reply.text === "") return { kind: "none", revision: reply.revision };
    return { kind: "stored", text: reply.text, revision: reply.revision };
  } catch (reason) {
    const error = asError(reason);
    logFailure("read_persisted_app_state_error", error);
    return { kind: "failed", error };
  }
}

export async function readPersistedAppState(): Promise<string | null> {
  const read = await readStoredDocument();
  return read.kind === "stored" ? read.text : null;
}

/**
 * How a write ended: stored (with the new revision), refused because the stored revision is no
 * longer `baseRevision` (nothing written; the current revision given), or failed.
 */
export type DocumentWriteOutcome =
  { kind: "saved"; revision: string } | { kind: "stale"; revision: string } | { kind: "failed"; error: Error };

/**
 * Stores the document's text only while the host still holds `baseRevision`; without one (null
 * or left out) the write replaces whatever is stored. Never rejects: a failure is logged and
 * answered.
 */
export async function writePersistedAppState(
  appStateJson: string,
  baseRevision: string | null = null,
): Promise<DocumentWriteOutcome> {
  if (!getShell()) return { kind: "saved", revision: NO_DOCUMENT_REVISION };
  try {
    const args: Record<string, unknown> = { appStateJson };
    if (baseRevision !== null) args.baseRevision = baseRevision;
    return writeOutcomeOf(await invoke("write_persisted_app_state", args));
  } catch (reason) {
    return writeFailed(reason);
  }
}

/** The host's reply to a write, `{saved, revision}`, as an outcome; throws on any other reply. */
export function writeOutcomeOf(reply: unknown): DocumentWriteOutcome {
  if (!isPlainObject(reply) || typeof reply.saved !== "boolean" || !isText(reply.revision)) {
    throw new Error("The host's reply to a write is not understood");
  }
  return { kind: reply.saved ? "saved" : "stale", revision: reply.revision };
}

/** A write that failed, logged. */
export function writeFailed(reason: unknown): DocumentWriteOutcome {
  const error = asError(reason);
  logFailure("write_persisted_app_state_error", error);
  return { kind: "failed", error };
}

/** Answers whether the host took the snapshot (a refusal is logged). */
export async function syncReminderSnapshot(snapshot: ReminderSnapshot): Promise<boolean> {
  if (!getShell()) return false;
  try {
    await invoke("sync_reminder_snapshot", { snapshot });
    return true;
  } catch (error) {
    logFailure("reminder_sync_error", error);
    return false;
  }
}

export async function sendNativeNotification(title: string, body: string): Promise<void> {
  if (!getShell()) return;
  try {
    await invoke("send_native_notification", { title, body });
  } catch (error) {
    logFailure("notification_error", error);
  }
}

/** Rejects with the host's error text, which the caller reports in its own words. */
export async function openWhatsapp(phone: string, message: string): Promise<WhatsappLink> {
  const normalised = toWhatsappPhone(phone);
  if (getShell()) {
    return (await invoke("open_whatsapp", { phone: normalised, message })) as WhatsappLink;
  }
  const url = whatsappChatLink(normalised, message);
  const page = (globalThis as { window?: Window }).window;
  page?.open(url, "_blank", "noopener,noreferrer");
  return { phone: normalised, message, url };
}

export async function getLanServerStatus(): Promise<LanServerStatus> {
  if (!getShell()) return stoppedStatus();
  try {
    return (await invoke("get_lan_server_status")) as LanServerStatus;
  } catch (error) {
    logFailure("get_lan_server_status_error", error);
    return stoppedStatus("Impossible de lire le statut LAN");
  }
}

export async function startLanServer(pin: string, port?: number | null): Promise<LanServerStatus> {
  if (!getShell()) return stoppedStatus("Mode LAN disponible uniquement sur desktop");
  const args: Record<string, unknown> = { pin };
  if (port !== undefined && port !== null) args.port = port;
  return (await invoke("start_lan_server", args)) as LanServerStatus;
}

export async function stopLanServer(): Promise<LanServerStatus> {
  if (!getShell()) return stoppedStatus();
  return (await invoke("stop_lan_server")) as LanServerStatus;
}

export const DESKTOP_STATE_CHANGED_EVENT = "desktop-app-state-changed";

/** Follows a phone's writes; resolves to the function that ends the subscription. */
export async function onDesktopStateChanged(handler: (payload: AppStateChangedPayload) => void): Promise<() => void> {
  const shell = getShell();
  const nothing = () => {};
  if (!shell) return nothing;
  try {
    return await shell.listen(DESKTOP_STATE_CHANGED_EVENT, (payload) => {
      if (isPlainObject(payload)) handler(payload as unknown as AppStateChangedPayload);
    });
  } catch (error) {
    logFailure("desktop_state_change_subscribe_error", error);
    return nothing;
  }
}

/** The bridge as one value, so the store can be given a fake in tests. */
export interface HostBridge {
  readStoredDocument(): Promise<StoredDocumentRead>;
  writePersistedAppState(appStateJson: string, baseRevision?: string | null): Promise<DocumentWriteOutcome>;
  syncReminderSnapshot(snapshot: ReminderSnapshot): Promise<boolean>;
  sendNativeNotification(title: string, body: string): Promise<void>;
  onDesktopStateChanged(handler: (payload: AppStateChangedPayload) => void): Promise<() => void>;
}

export const hostBridge: HostBridge = {
  readStoredDocument,
  writePersistedAppState,
  syncReminderSnapshot,
  sendNativeNotification,
  onDesktopStateChanged,
};
