// The small text functions the printed pages and the screens show amounts, dates and lines with.
import { parseIsoDateTime } from "../store/document/dates";
import { lineQuantity } from "../store/document/rules";
import { readNumber } from "../store/document/values";
import { html, type Html } from "./html";
import { textOf } from "./text";

export { escapeHtmlText } from "./html";

const moneyFormat = new Intl.NumberFormat("fr-MA", {
  style: "currency",
  currency: "MAD",
  minimumFractionDigits: 2,
  maximumFractionDigits: 2,
  useGrouping: true,
});

/** 1234.5 gives "1.234,50 MAD", with plain spaces where the locale puts no-break ones. */
export function formatAmount(amount: number): string {
  const value = readNumber(amount, 0);
  // A value that shows as zero carries no sign: -0 and -0.001 print as 0,00 MAD.
  const shown = Math.abs(value) < 0.005 ? 0 : value;
  return moneyFormat.format(shown).replaceAll("\u00a0", " ");
}

/**
 * The day a date value names: a YYYY-MM-DD text is that calendar day in every time zone, a
 * longer ISO 8601 text is the local day of its instant. Null when it names no valid date.
 */
function readDate(value: unknown): Date | null {
  if (value instanceof Date) return Number.isNaN(value.getTime()) ? null : value;
  return parseIsoDateTime(value);
}

type DatePattern = "dd MMM" | "dd/MM/yyyy" | "dd MMMM yyyy";

const MONTHS = [
  "January",
  "February",
  "March",
  "April",
  "May",
  "June",
  "July",
  "August",
  "September",
  "October",
  "November",
  "December",
] as const;

const twoDigits = (value: number) => String(value).padStart(2, "0");

/** The three fixed patterns, with English month names whatever the interface's language. */
export function formatLocalDate(date: Date, pattern: DatePattern): string {
  const day = twoDigits(date.getDate());
  const month = MONTHS[date.getMonth()] ?? "";
  const year = String(date.getFullYear()).padStart(4, "0");
  switch (pattern) {
    case "dd MMM":
      return `${day} ${month.slice(0, 3)}`;
    case "dd/MM/yyyy":
      return `${day}/${twoDigits(date.getMonth() + 1)}/${year}`;
    case "dd MMMM yyyy":
      return `${day} ${month} ${year}`;
  }
}

function formatDate(value: unknown, pattern: DatePattern): string {
  const date = readDate(value);
  return date ? formatLocalDate(date, pattern) : textOf(value);
}

/** "05 Mar" for lists; the empty text for an empty value, and a non-date text as it stands. */
export function formatDayMonth(value?: string | Date | null): string {
  if (value instanceof Date) return readDate(value) ? formatLocalDate(value, "dd MMM") : "";
  return formatDate(value, "dd MMM");
}

/** "05/03/2025"; a text that names no date is returned unchanged. */
export function formatDateNumeric(value: string): string {
  return formatDate(value, "dd/MM/yyyy");
}

/** "05 March 2025"; a text that names no date is returned unchanged. */
export function formatDateLong(value: string): string {
  return formatDate(value, "dd MMMM yyyy");
}

/** A number as plain decimal text (3, 2.5), never in exponent form. */
function plainNumber(value: number): string {
  const text = String(value);
  if (!/e/i.test(text)) return text;
  return value.toLocaleString("en-US", { useGrouping: false, maximumFractionDigits: 20 });
}

export interface PrintedLine {
  description?: unknown;
  qty?: unknown;
  unit?: unknown;
  note?: unknown;
}

/**
 * "Qte: 3 m2 · blanc". The quantity shown is the one the totals bill, so a quantity that is
 * no number above 0 shows as 1.
 */
export function lineDetailText(line: PrintedLine): string {
  const parts: string[] = [];
  const qty = lineQuantity(line);
  const unit = textOf(line.unit);
  if (qty > 1 || unit !== "") parts.push(unit !== "" ? `Qte: ${plainNumber(qty)} ${unit}` : `Qte: ${plainNumber(qty)}`);
  const note = textOf(line.note);
  if (note !== "") parts.push(note);
  return parts.join(" \u00b7 ");
}

/** The description cell's markup: the description, then the detail block when there is one. */
export function lineDescriptionMarkup(line: PrintedLine, detailColor: string): Html {
  const detail = lineDetailText(line);
  return html`${textOf(line.description)}${
    detail !== "" ? html`<div style="margin-top:4px;font-size:11px;color:${detailColor}">${detail}</div>` : ""
  }`;
}

export function lineDescriptionHtml(line: PrintedLine, detailColor: string): string {
  return lineDescriptionMarkup(line, detailColor).text;
}
