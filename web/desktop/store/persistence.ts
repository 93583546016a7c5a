// Where the document comes from at start and where each change goes.
import type { HostBridge } from "./bridge";
import { createDefaultAppState } from "./defaults";
import type { DocumentEnv } from "./env";
import { logFailure } from "./log";
import { migrateAppState } from "./migrate";
import type { AppState } from "./types";

export const WEB_STORAGE_KEY = "pelmacori.app.v1";

/** The parts of web storage we use. */
export interface StorageLike {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

/** The page's web storage, or null where the browser refuses it. */
export function browserStorage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null; // storage refused by the browser
  }
}

/** Compact JSON; absent optional keys are left out and non-finite numbers become null. */
export function serializeAppState(state: AppState): string {
  return JSON.stringify(state);
}

export function readWebStorageCopy(storage: StorageLike | null, env: DocumentEnv): AppState {
  try {
    const text = storage?.getItem(WEB_STORAGE_KEY);
    if (text) return migrateAppState(JSON.parse(text), env);
  } catch {
    // A copy that cannot be read is as good as none.
  }
  return createDefaultAppState();
}

/** Storage may be full or refused; the host write of the same change still follows. */
export function writeWebStorageCopy(storage: StorageLike | null, text: string): void {
  try {
    storage?.setItem(WEB_STORAGE_KEY, text);
  } catch (error) {
    logFailure("web_storage_write_error", error);
  }
}

export interface LoadedDocument {
  state: AppState;
  origin: "host" | "fallback";
  /** The host holds a document that could not be read or loaded: it must not be overwritten. */
  hostUnreadable: boolean;
}

export async function loadAppState(
  bridge: Pick<HostBridge, "readStoredDocument">,
  storage: StorageLike | null,
  env: DocumentEnv,
): Promise<LoadedDocument> {
  const read = await bridge.readStoredDocument();
  let hostUnreadable = read.kind === "failed";
  if (read.kind === "stored") {
    try {
      return { state: migrateAppState(JSON.parse(read.text), env), origin: "host", hostUnreadable: false };
    } catch (error) {
      logFailure("native_state_parse_error", error);
      hostUnreadable = true;
    }
  }
  return { state: readWebStorageCopy(storage, env), origin: "fallback", hostUnreadable };
}
