// Where the document comes from at start and where each change goes.
import type { DocumentEnv } from "./document/env";
import { logFailure } from "./host/log";
import { migrateAppState } from "./document/migrate";
import type { AppState } from "./document/types";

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

// Documents are never changed in place: a document's text is made once, and its web-storage
// copy and its host write share it (each a whole pass over several MB).
const documentTexts = new WeakMap<AppState, string>();

/** Compact JSON; absent optional keys are left out and non-finite numbers become null. */
export function serializeAppState(state: AppState): string {
  let text = documentTexts.get(state);
  if (text === undefined) {
    text = JSON.stringify(state);
    documentTexts.set(state, text);
  }
  return text;
}

/** The web-storage copy's text, when there is one. */
export function readWebStorageText(storage: StorageLike | null): string | null {
  try {
    return storage?.getItem(WEB_STORAGE_KEY) || null;
  } catch {
    return null; // storage refused: as good as no copy
  }
}

/** The web-storage copy's text as a document, or null when it does not load. */
export function loadWebStorageText(text: string, env: DocumentEnv): AppState | null {
  try {
    return migrateAppState(JSON.parse(text), env);
  } catch {
    return null; // a copy that cannot be read is as good as none
  }
}

/** Storage may be full or refused; the host write of the same change still follows. */
export function writeWebStorageCopy(storage: StorageLike | null, text: string): void {
  try {
    storage?.setItem(WEB_STORAGE_KEY, text);
  } catch (error) {
    logFailure("web_storage_write_error", error);
  }
}

/**
 * What the web-storage copy is, kept beside it: the stored revision it was made from, and
 * whether the host holds it (saved) or it carries changes the host never took.
 */
export interface WebCopySync {
  revision: string;
  saved: boolean;
}

export const WEB_COPY_SYNC_KEY = "pelmacori.app.sync.v1";

export function readWebCopySync(storage: StorageLike | null): WebCopySync | null {
  try {
    const value: unknown = JSON.parse(storage?.getItem(WEB_COPY_SYNC_KEY) ?? "null");
    const sync = value as Partial<WebCopySync> | null;
    if (sync && typeof sync.revision === "string" && typeof sync.saved === "boolean") {
      return { revision: sync.revision, saved: sync.saved };
    }
  } catch {
    // Unreadable: as if the copy said nothing about itself.
  }
  return null;
}

/**
 * Written before the copy itself, so a copy never claims to be saved for a change that a crash
 * between the two writes left unsaved.
 */
export function writeWebCopySync(storage: StorageLike | null, sync: WebCopySync): void {
  try {
    storage?.setItem(WEB_COPY_SYNC_KEY, JSON.stringify(sync));
  } catch (error) {
    logFailure("web_storage_write_error", error);
  }
}

/** The stored text as a document, or an error when it is not JSON or cannot be loaded. */
export function loadStoredText(text: string, env: DocumentEnv): { state: AppState } | { error: unknown } {
  try {
    return { state: migrateAppState(JSON.parse(text), env) };
  } catch (error) {
    logFailure("native_state_parse_error", error);
    return { error };
  }
}
