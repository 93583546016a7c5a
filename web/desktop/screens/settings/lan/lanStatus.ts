// What the LAN panel reads from the server's status: presence of texts, addresses, pairing URL.
import type { LanServerStatus, LanUrl } from "../../../store/document/types";

export const DEFAULT_LAN_PORT = "8787";

/** A text of the status counts only when it is neither null nor empty. */
export function isPresent(value: string | null | undefined): value is string {
  return typeof value === "string" && value !== "";
}

/** The addresses offered besides the primary one, in the server's order. */
export function fallbackUrls(status: LanServerStatus): LanUrl[] {
  return (status.lanUrls ?? []).filter((entry) => !entry.isPrimary);
}

/** The text of the pairing QR code: the local address with a slash, then the pairing code. */
export function buildPairingUrl(status: LanServerStatus): string | null {
  if (!isPresent(status.lanUrl)) return null;
  const base = status.lanUrl.endsWith("/") ? status.lanUrl : `${status.lanUrl}/`;
  return isPresent(status.pairCode) ? `${base}?code=${encodeURIComponent(status.pairCode)}` : base;
}

/** Until when pairing is refused after too many wrong codes or PINs; null when it is not. */
export function pairingRefusedUntil(status: LanServerStatus, now: number): number | null {
  const until = status.pairingBlockedUntil;
  return typeof until === "number" && until > now ? until : null;
}

/** How many pairing attempts were refused since the start, as the panel says it. */
export function refusedPairingsText(status: LanServerStatus): string | null {
  const count = status.failedPairings;
  if (typeof count !== "number" || count <= 0) return null;
  return count === 1
    ? "1 tentative d'appairage refusée (code ou PIN erroné)"
    : `${count} tentatives d'appairage refusées (code ou PIN erroné)`;
}

export type LanState = "active" | "starting" | "inactive";

export function lanStateOf(status: LanServerStatus): LanState {
  if (status.enabled) return "active";
  return status.starting ? "starting" : "inactive";
}

/** The server holds its port while it runs or starts; a stopped status only repeats a default. */
export function isServerUp(status: LanServerStatus): boolean {
  return status.enabled || status.starting;
}

export function portTextOf(status: LanServerStatus): string {
  return status.port ? String(status.port) : DEFAULT_LAN_PORT;
}

/** The port to send: a finite number above 0; anything else leaves the choice to the server. */
export function portToSend(text: string): number | undefined {
  const value = Number(text);
  return Number.isFinite(value) && value > 0 ? value : undefined;
}

/** The PIN without surrounding blanks, or null when fewer than 4 characters remain. */
export function pinToSend(pin: string): string | null {
  const trimmed = pin.trim();
  return trimmed.length >= 4 ? trimmed : null;
}
