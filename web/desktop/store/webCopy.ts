// The document's copy in the page's web storage, and its description beside it. The description
// names the stored revision the copy grew from, whether the host holds it, the copy's hash, and
// the changes the host has not taken yet, written down. A copy is used only while its text is the
// one its description names: a copy that could not be written (the document outgrew web storage)
// is dropped with its hash, so an older copy never passes for a newer one, while the changes not
// saved, far smaller, are still kept.
import type { DocumentEnv } from "./document/env";
import { logFailure } from "./host/log";
import { migrateAppState } from "./document/migrate";
import type { AppState } from "./document/types";
import type { WrittenChange } from "./namedChanges";
import { isPlainObject } from "./document/values";
import type { StorageLike } from "./documentText";
import { textHash } from "./document/textHash";

export const WEB_STORAGE_KEY = "pelmacori.app.v1";
export const WEB_COPY_SYNC_KEY = "pelmacori.app.sync.v1";

/**
 * The most characters a copy can have: WebKit's web storage holds 5 MiB per origin, a character
 * counting as one byte in a text of Latin-1 characters only, else as two. A longer copy is never
 * offered to it (nor made): it is treated as one it refused.
 */
export const WEB_STORAGE_LIMIT = 5 * 1024 * 1024;

export interface WebCopyDescription {
  /** The stored revision the copy and the changes grew from. */
  revision: string;
  /** Whether the host holds the document as it is. */
  saved: boolean;
  /** textHash of the copy; null when no copy is kept for this description. */
  hash: string | null;
  /** The changes the host has not taken, oldest first; null when some cannot be written down. */
  changes: WrittenChange[] | null;
  /** An earlier session's unsaved work offered back and not answered yet; null when none. */
  offer: OfferDescription | null;
}

/**
 * Unsaved work offered back until the user chooses, however many starts that takes: a whole copy
 * to put back (only a copy was kept), then changes to apply again.
 */
export interface OfferDescription {
  /** textHash of the copy offered back; while one is offered, it keeps the copy's place. */
  copy: string | null;
  changes: WrittenChange[];
}

export type Described = Omit<WebCopyDescription, "hash">;

/** What web storage keeps for the next start: a copy whose text is described, and the changes. */
export interface Kept {
  copy: boolean;
  changes: boolean;
}

function getItem(storage: StorageLike | null, key: string): string | null {
  try {
    return storage?.getItem(key) || null;
  } catch {
    return null; // storage refused: as good as nothing kept
  }
}

function readOffer(value: unknown): OfferDescription | null {
  if (!isPlainObject(value) || !Array.isArray(value.changes)) return null;
  const copy = typeof value.copy === "string" ? value.copy : null;
  if (copy === null && value.changes.length === 0) return null;
  return { copy, changes: value.changes as WrittenChange[] };
}

function readDescription(text: string | null): WebCopyDescription | null {
  try {
    const value = JSON.parse(text ?? "null") as Partial<WebCopyDescription> | null;
    if (!value || typeof value.revision !== "string" || typeof value.saved !== "boolean") return null;
    if (typeof value.hash !== "string" && value.hash !== null) return null;
    const changes = Array.isArray(value.changes) ? value.changes : null;
    return {
      revision: value.revision,
      saved: value.saved,
      hash: value.hash ?? null,
      changes,
      offer: readOffer(value.offer),
    };
  } catch {
    return null; // unreadable: as if the copy said nothing about itself
  }
}

export interface StartCopy {
  /** The copy's text, described or not. */
  text: string | null;
  description: WebCopyDescription | null;
  /** Whether the text is the one the description names (hashed once, when first asked). */
  described(): boolean;
  /** Whether the text is the copy the description's offer names. */
  offered(): boolean;
}

/** What a previous session left; null when it left nothing. */
export function readStartCopy(storage: StorageLike | null): StartCopy | null {
  const text = getItem(storage, WEB_STORAGE_KEY);
  const description = readDescription(getItem(storage, WEB_COPY_SYNC_KEY));
  if (text === null && description === null) return null;
  let hash: string | undefined;
  const hashIs = (expected: string | null | undefined) =>
    text !== null && expected != null && (hash ??= textHash(text)) === expected;
  return {
    text,
    description,
    described: () => hashIs(description?.hash),
    offered: () => hashIs(description?.offer?.copy),
  };
}

/** The copy's text as a document, or null when it does not load. */
export function loadWebStorageText(text: string, env: DocumentEnv): AppState | null {
  try {
    return migrateAppState(JSON.parse(text), env);
  } catch {
    return null; // a copy that cannot be read is as good as none
  }
}

function setItem(storage: StorageLike, key: string, value: string): boolean {
  try {
    storage.setItem(key, value);
    return true;
  } catch (error) {
    logFailure("web_storage_write_error", error);
    return false;
  }
}

function removeItem(storage: StorageLike, key: string): void {
  try {
    storage.removeItem(key);
  } catch {
    // Storage refused altogether: nothing of it will be read either.
  }
}

export interface WebCopyWriter {
  /** The description alone; it names the copy last written, unless the document moved since. */
  describe(description: Described, copyCurrent: boolean): Kept;
  /** A new copy and its description: the description first, so a crash between the two leaves a
   * copy that no longer matches its hash rather than one that claims newer changes. */
  write(description: Described, text: string, hash?: string): Kept;
  /** No copy of the document shown can be kept (it is too large): the older one goes. */
  drop(description: Described): Kept;
  /** The description alone, while a copy offered back keeps the copy's place (put back there when
   * this writer wrote over it). */
  hold(description: Described, offered: { text: string; hash: string }): Kept;
}

export function createWebCopyWriter(storage: StorageLike): WebCopyWriter {
  let hash: string | null = null; // of the copy this writer stored last
  let replaced = false; // this writer wrote over (or removed) the copy the previous session left

  function put(description: Described, copyHash: string | null): Kept {
    if (setItem(storage, WEB_COPY_SYNC_KEY, JSON.stringify({ ...description, hash: copyHash }))) {
      return { copy: copyHash !== null, changes: description.changes !== null };
    }
    // Nothing can say what the copy is: drop it rather than leave it undescribed.
    removeItem(storage, WEB_COPY_SYNC_KEY);
    removeItem(storage, WEB_STORAGE_KEY);
    hash = null;
    replaced = true;
    return { copy: false, changes: false };
  }

  function drop(description: Described): Kept {
    removeItem(storage, WEB_STORAGE_KEY);
    hash = null;
    replaced = true;
    return put(description, null);
  }

  return {
    describe: (description, copyCurrent) => put(description, copyCurrent ? hash : null),
    hold(description, offered) {
      if (replaced && setItem(storage, WEB_STORAGE_KEY, offered.text)) replaced = false;
      hash = null;
      return put(description, null);
    },
    write(description, text, textsHash = textHash(text)) {
      // The previous session's copy is often this very text (each start writes the document it
      // loaded): then it is not sent again, which would carry the whole text to web storage's own
      // process and store it anew. Later copies are this writer's own, each of a changed document,
      // and are not compared (a change near the end would be compared over the whole text).
      const previousSessions = !replaced;
      replaced = true;
      if (setItem(storage, WEB_COPY_SYNC_KEY, JSON.stringify({ ...description, hash: textsHash }))) {
        const alreadyThere = previousSessions && getItem(storage, WEB_STORAGE_KEY) === text;
        if (alreadyThere || setItem(storage, WEB_STORAGE_KEY, text)) {
          hash = textsHash;
          return { copy: true, changes: description.changes !== null };
        }
      }
      // Too large for web storage (or refused): the older copy must not pass for this one.
      return drop(description);
    },
    drop,
  };
}
