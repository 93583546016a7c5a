// The page's default document (desktop/store/document/defaultDocument.json), for fixtures that
// store a whole document: each takes its settings and changes only what it needs. Read as a file,
// so that scripts run by Node alone can use it too.
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

// A path, not a URL: under jsdom the global URL is the page's, which Node's file reading refuses.
const file = join(dirname(fileURLToPath(import.meta.url)), "../desktop/store/document/defaultDocument.json");

/** A fresh copy of the default document. */
export function defaultDocument() {
  return JSON.parse(readFileSync(file, "utf8"));
}
