// The LAN panel's buttons as plain functions over the panel's state, the host bridge and toasts.
// The PIN lives only in the panel's state and is handed to the bridge's start call alone.
import type { LanServerStatus } from "../../../store/document/types";
import type { Toasts } from "../../shared/toasts";
import { isPresent, isServerUp, pinToSend, portTextOf, portToSend } from "./lanStatus";
import { LAN_PORT_STORAGE_KEY, writeStoredText, type TextStorage } from "./portStorage";

export interface LanBridge {
  getLanServerStatus(): Promise<LanServerStatus>;
  startLanServer(pin: string, port?: number | null): Promise<LanServerStatus>;
  stopLanServer(): Promise<LanServerStatus>;
}

export interface LanPanelState {
  status: LanServerStatus | null;
  pin: string;
  port: string;
  busy: boolean;
}

/** The panel as the actions see it: its latest state and a way to change part of it. */
export interface LanPanelHandle {
  current(): LanPanelState;
  update(patch: Partial<LanPanelState>): void;
}

export interface LanPanelDeps {
  bridge: LanBridge;
  toasts: Toasts;
  storage: TextStorage | null;
}

export const LAN_TOASTS = {
  pinTooShort: "PIN local: minimum 4 caractères",
  activated: "Compagnon LAN activé",
  reconfigured: "Compagnon LAN reconfiguré",
  notStarted: "Impossible d'activer le compagnon LAN. Vérifiez le port et le réseau.",
  startFailed: "Impossible d'activer le compagnon LAN. Réessayez.",
  deactivated: "Compagnon LAN désactivé",
  stopFailed: "Impossible de désactiver le compagnon LAN. Réessayez.",
} as const;

/** Shows a status. The port field follows the server only while it runs or starts, so the port
 * the user chose survives a stopped server reporting its default. */
export function applyLanStatus(panel: LanPanelHandle, deps: LanPanelDeps, status: LanServerStatus): void {
  if (!isServerUp(status)) {
    panel.update({ status });
    return;
  }
  const port = portTextOf(status);
  panel.update({ status, port });
  writeStoredText(deps.storage, LAN_PORT_STORAGE_KEY, port);
}

export async function refreshLanStatus(panel: LanPanelHandle, deps: LanPanelDeps): Promise<void> {
  applyLanStatus(panel, deps, await deps.bridge.getLanServerStatus());
}

/** How often the panel looks at a running server, so refused pairings show without a click. */
export const LAN_STATUS_WATCH_MS = 5000;

/** A look at the running server: shows its status and leaves the fields being typed in alone.
 * Nothing happens while a start or a stop is under way; that one shows its own status. */
export async function watchLanStatus(panel: LanPanelHandle, deps: LanPanelDeps): Promise<void> {
  if (panel.current().busy) return;
  const status = await deps.bridge.getLanServerStatus();
  if (!panel.current().busy) panel.update({ status });
}

/** Edits the port field and remembers it at once. */
export function changePort(panel: LanPanelHandle, deps: LanPanelDeps, text: string): void {
  panel.update({ port: text });
  writeStoredText(deps.storage, LAN_PORT_STORAGE_KEY, text);
}

export async function activateLan(panel: LanPanelHandle, deps: LanPanelDeps): Promise<void> {
  const { pin: typedPin, port: portText, status, busy } = panel.current();
  if (busy) return;
  const pin = pinToSend(typedPin);
  if (pin === null) {
    deps.toasts.error(LAN_TOASTS.pinTooShort);
    return;
  }
  const wasRunning = status?.enabled === true;
  panel.update({ busy: true });
  try {
    if (wasRunning) await deps.bridge.stopLanServer();
    const reply = await deps.bridge.startLanServer(pin, portToSend(portText));
    applyLanStatus(panel, deps, reply);
    if (reply.enabled) deps.toasts.success(wasRunning ? LAN_TOASTS.reconfigured : LAN_TOASTS.activated);
    else if (isPresent(reply.lastError)) deps.toasts.error(LAN_TOASTS.notStarted);
  } catch {
    deps.toasts.error(LAN_TOASTS.startFailed);
    // A restart may have stopped the server before its start failed: show what really runs.
    await refreshLanStatus(panel, deps);
  } finally {
    panel.update({ busy: false });
  }
}

export async function deactivateLan(panel: LanPanelHandle, deps: LanPanelDeps): Promise<void> {
  if (panel.current().busy) return;
  panel.update({ busy: true });
  try {
    applyLanStatus(panel, deps, await deps.bridge.stopLanServer());
    deps.toasts.success(LAN_TOASTS.deactivated);
  } catch {
    deps.toasts.error(LAN_TOASTS.stopFailed);
    await refreshLanStatus(panel, deps);
  } finally {
    panel.update({ busy: false });
  }
}
