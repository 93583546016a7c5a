// Small value operations shared by every part of the companion page: identifiers, rounding,
// time, lookup keys, typed amounts, money and date display, and the digits of a phone number.
// All are plain functions over plain values.
import { evaluatePriceExpression } from "../../desktop/store/document/priceExpression.ts";

// A stored value counts as empty when it is absent, null, false, 0, NaN or "".
/** @param {unknown} value */
export function isEmpty(value) {
  return !value;
}

// The value as text, or "" when it is empty.
/** @param {unknown} value */
export function textOrEmpty(value) {
  return isEmpty(value) ? "" : String(value);
}

/** @param {string} prefix */
export function generateId(prefix) {
  const cryptoSource = globalThis.crypto;
  if (cryptoSource && typeof cryptoSource.randomUUID === "function") {
    return `${prefix}-${cryptoSource.randomUUID()}`;
  }
  // Pages reached over plain HTTP on the LAN get no UUID source.
  return `${prefix}-${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 9)}`;
}

// Halves go toward positive infinity, on the double the product comes out as
// (1.005 gives 1). A value that is not a finite number gives 0.
/** @param {unknown} value */
export function round2(value) {
  const number = isEmpty(value) ? 0 : Number(value);
  if (!Number.isFinite(number)) return 0;
  return Math.round(number * 100) / 100 || 0;
}

export function nowIso() {
  return new Date().toISOString();
}

// The UTC calendar date, not the phone's local one.
export function todayDate() {
  return nowIso().slice(0, 10);
}

const COMBINING_MARKS = /[\u0300-\u036f]/g;
// eslint-disable-next-line no-control-regex -- the whole ASCII range, controls included
const ASCII_ONLY = /^[\x00-\x7f]*$/;

/** @param {unknown} value */
export function normalizeLookupValue(value) {
  const lower = textOrEmpty(value).toLowerCase();
  // Plain ASCII has nothing to decompose: most names and descriptions skip the Unicode pass.
  if (ASCII_ONLY.test(lower)) return lower.trim();
  return lower.normalize("NFD").replace(COMBINING_MARKS, "").trim();
}

// Reads a typed price with the desktop editor's own calculator, so that a text means the same
// amount on both sides ("2*150+40" is 340, "1 500,50" is 1500.5, "150 dh" is 150).
// `amount` is 0 for a text the calculator finds invalid, and negative results count as 0.
/**
 * @param {unknown} value
 * @returns {{ amount: number, isValid: boolean }}
 */
export function readPrice(value) {
  const { amount, isValid } = evaluatePriceExpression(textOrEmpty(value));
  return { amount: isValid ? Math.max(0, amount) : 0, isValid };
}

// The amount, 0 or above, that a typed price stands for.
/** @param {unknown} value */
export function parseAmount(value) {
  return readPrice(value).amount;
}

const moneyFormat = new Intl.NumberFormat("fr-MA", {
  minimumFractionDigits: 2,
  maximumFractionDigits: 2,
});

/** @param {unknown} value */
export function formatMoney(value) {
  const number = isEmpty(value) ? 0 : Number(value);
  return `${moneyFormat.format(Number.isFinite(number) ? number : 0)} MAD`;
}

// The formatters write in UTC the wall-clock reading taken in the phone's zone at the time of
// the call: a formatter built in the local zone would keep the zone it was built in, and a
// phone that changes zone while the page is open would show another day. Building one per
// call costs about a millisecond each, too much for a list of a thousand invoices.
const inUtc = (/** @type {Intl.DateTimeFormatOptions} */ options) =>
  new Intl.DateTimeFormat("fr-MA", { ...options, timeZone: "UTC" });
const dateFormat = inUtc({ day: "2-digit", month: "2-digit", year: "numeric" });
const timeFormat = inUtc({ hour: "2-digit", minute: "2-digit" });
const dayTimeFormat = inUtc({ day: "2-digit", month: "2-digit", hour: "2-digit", minute: "2-digit" });

// The instant whose UTC reading is `date`'s reading in the phone's current zone.
/** @param {Date} date */
function localReading(date) {
  const reading = new Date(0);
  reading.setUTCFullYear(date.getFullYear(), date.getMonth(), date.getDate());
  reading.setUTCHours(date.getHours(), date.getMinutes(), date.getSeconds(), date.getMilliseconds());
  return reading;
}

// A stored calendar date read at local noon, so the day does not shift with the zone;
// a text that is not a date is shown as it stands.
/** @param {unknown} value */
export function formatDate(value) {
  if (isEmpty(value)) return "-";
  const text = String(value);
  const date = new Date(`${text}T12:00:00`);
  return Number.isNaN(date.getTime()) ? text : dateFormat.format(localReading(date));
}

// "17:05": the time of a sync in the status line.
/** @param {Date} date */
export function formatClockTime(date) {
  return timeFormat.format(localReading(date));
}

// "16/12 17:05": the last sync in the settings panel.
/** @param {Date} date */
export function formatDayAndTime(date) {
  return dayTimeFormat.format(localReading(date));
}

/** @param {unknown} value */
export function digitsOnly(value) {
  return textOrEmpty(value).replace(/[^0-9]/g, "");
}

const frenchCollator = new Intl.Collator("fr");

// French collation for names; Array.prototype.sort is stable, so ties keep their order.
/**
 * @param {string} a
 * @param {string} b
 */
export function compareFrench(a, b) {
  return frenchCollator.compare(a, b);
}

const defaultCollator = new Intl.Collator();

// Texts under the platform's locale-aware comparison in its default locale (what
// localeCompare does, with the collator built once).
const CALENDAR_DATE = /^\d{4}-\d{2}-\d{2}$/;

/**
 * @param {unknown} a
 * @param {unknown} b
 */
export function compareLocale(a, b) {
  const left = String(a);
  const right = String(b);
  // Two calendar dates collate as their characters do: spare the collator a thousand calls.
  if (CALENDAR_DATE.test(left) && CALENDAR_DATE.test(right)) return left < right ? -1 : left > right ? 1 : 0;
  return defaultCollator.compare(left, right);
}

// A quantity that is not a finite number above 0 counts as 1.
/** @param {unknown} value */
export function positiveQuantity(value) {
  const number = Number(value);
  return Number.isFinite(number) && number > 0 ? number : 1;
}
