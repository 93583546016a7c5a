// The document the page starts from where none is stored, and the settings a stored document
// lacks. The document itself is data (defaultDocument.json), read by the tests' and
// benchmarks' fixtures too.
import defaultDocument from "./defaultDocument.json";
import type { AppState, Settings } from "./types";

export const DEFAULT_FOOTER_NOTE = defaultDocument.settings.footerNote;

export const defaultSettings: Readonly<Settings> = Object.freeze({ ...(defaultDocument.settings as Settings) });

/** A fresh document with every default; callers may change it freely. */
export function createDefaultAppState(): AppState {
  return structuredClone(defaultDocument) as AppState;
}
