// The document as text: its serialisation, the stored text loaded, and the page's web storage.
import type { DocumentEnv } from "./document/env";
import { logFailure } from "./host/log";
import { migrateAppState } from "./document/migrate";
import type { AppState } from "./document/types";

/** The parts of web storage we use. */
export interface StorageLike {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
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

/**
 * The stored text as a document, with the value it was parsed to (to tell whether loading changed
 * it), or an error when it is not JSON or cannot be loaded.
 */
export function loadStoredText(text: string, env: DocumentEnv): { state: AppState; raw: unknown } | { error: unknown } {
  try {
    const raw: unknown = JSON.parse(text);
    return { state: migrateAppState(raw, env), raw };
  } catch (error) {
    logFailure("native_state_parse_error", error);
    return { error };
  }
}
