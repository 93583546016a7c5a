// What changed between two versions of the document, in a form that is cheap to send to the
// page and cheap to apply there: the page keeps every record that did not change and receives
// only the others. With thousands of invoices a desktop save that touched one costs the page
// one record, not the whole document.
/** @import { AppState, DocumentPatch, ListPatch } from "./types" */

/** @typedef {"clients" | "services" | "invoices"} ListName */
/** @type {ListName[]} */
export const LIST_NAMES = ["clients", "services", "invoices"];
/** @type {("version" | "settings" | "nextInvoiceNumber")[]} */
const VALUE_NAMES = ["version", "settings", "nextInvoiceNumber"];

// Two JSON values alike, member order aside.
/**
 * @param {unknown} a
 * @param {unknown} b
 * @returns {boolean}
 */
export function sameValue(a, b) {
  if (a === b) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  if (Array.isArray(a) && Array.isArray(b)) return a.length === b.length && a.every((item, i) => sameValue(item, b[i]));
  const left = /** @type {Record<string, unknown>} */ (a);
  const right = /** @type {Record<string, unknown>} */ (b);
  const keys = Object.keys(left);
  if (keys.length !== Object.keys(right).length) return false;
  return keys.every((key) => key in right && sameValue(left[key], right[key]));
}

/**
 * @param {{ id: unknown }[]} before
 * @param {{ id: unknown }[]} after
 * @returns {ListPatch | null} null when the list is the same
 */
export function diffList(before, after) {
  if (before === after) return null;
  const byRecord = new Map(before.map((record, index) => [record, index]));
  /** @type {Map<unknown, number[]> | null} */
  let byId = null;
  const keep = new Int32Array(after.length);
  /** @type {unknown[]} */
  const records = [];
  let unchanged = before.length === after.length;
  after.forEach((record, index) => {
    let kept = byRecord.get(record);
    if (kept === undefined) {
      // A record read afresh: the one of the same id, when nothing in it changed.
      byId ??= indexById(before);
      kept = (byId.get(record?.id) || []).find((candidate) => sameValue(before[candidate], record));
    }
    if (kept === undefined) {
      keep[index] = -1 - records.length;
      records.push(record);
      unchanged = false;
    } else {
      keep[index] = kept;
      if (kept !== index) unchanged = false;
    }
  });
  return unchanged ? null : { keep, records };
}

/** @param {{ id: unknown }[]} list */
function indexById(list) {
  /** @type {Map<unknown, number[]>} */
  const byId = new Map();
  list.forEach((record, index) => {
    const indices = byId.get(record?.id);
    if (indices) indices.push(index);
    else byId.set(record?.id, [index]);
  });
  return byId;
}

// The patch that turns `before` (null: the page holds nothing yet) into `after`; null when
// they are alike.
/**
 * @param {AppState | null} before
 * @param {AppState} after
 * @returns {DocumentPatch | null}
 */
export function diffDocuments(before, after) {
  /** @type {DocumentPatch} */
  const patch = {};
  let changed = false;
  for (const name of VALUE_NAMES) {
    if (!before || !sameValue(before[name], after[name])) {
      Object.assign(patch, { [name]: after[name] });
      changed = true;
    }
  }
  for (const name of LIST_NAMES) {
    const list = diffList(before ? before[name] : [], after[name]);
    if (list || !before) {
      patch[name] = list || { keep: new Int32Array(0), records: [] };
      changed = true;
    }
  }
  return changed ? patch : null;
}

/**
 * @param {AppState | null} before
 * @param {DocumentPatch} patch
 * @returns {AppState}
 */
export function applyPatch(before, patch) {
  const next = /** @type {AppState} */ ({ ...before, ...pickValues(patch) });
  for (const name of LIST_NAMES) {
    const list = patch[name];
    if (!list) continue;
    const old = before ? before[name] : [];
    const { keep, records } = list;
    Object.assign(next, { [name]: Array.from(keep, (index) => (index >= 0 ? old[index] : records[-1 - index])) });
  }
  return next;
}

/** @param {DocumentPatch} patch */
function pickValues(patch) {
  /** @type {Partial<AppState>} */
  const values = {};
  for (const name of VALUE_NAMES) if (name in patch) Object.assign(values, { [name]: patch[name] });
  return values;
}
