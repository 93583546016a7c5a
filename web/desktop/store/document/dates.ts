// Calendar dates as the document stores them (YYYY-MM-DD) and local calendar-day arithmetic.

const DAY_MS = 86_400_000;

const ISO_PATTERN =
  /^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,9}))?)?(Z|[+-]\d{2}(?::?\d{2})?)?)?$/;

const MONTH_DAYS = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

function isLeapYear(year: number): boolean {
  return (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
}

function daysInMonth(year: number, month: number): number {
  return month === 2 && isLeapYear(year) ? 29 : (MONTH_DAYS[month - 1] ?? 0);
}

export interface CalendarDay {
  year: number;
  month: number; // 1..12
  day: number;
}

/**
 * Reads an ISO 8601 date or date-time. A date alone, or a date-time without an offset, is
 * local time; an offset is honoured. Impossible dates (2026-02-30) give null.
 */
export function parseIsoDateTime(text: unknown): Date | null {
  if (typeof text !== "string") return null;
  const match = ISO_PATTERN.exec(text.trim());
  if (!match) return null;
  const [, y, mo, d, h = "0", mi = "0", s = "0", frac = "0", offset] = match;
  const year = Number(y);
  const month = Number(mo);
  const day = Number(d);
  const hour = Number(h);
  const minute = Number(mi);
  const second = Number(s);
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return null;
  if (hour > 23 || minute > 59 || second > 59) return null;
  const ms = Math.floor(Number(`0.${frac}`) * 1000);
  if (offset === undefined) {
    const local = new Date(year, month - 1, day, hour, minute, second, ms);
    // Years 0..99 would be read as 1900..1999 by the constructor.
    local.setFullYear(year, month - 1, day);
    return local;
  }
  let offsetMinutes = 0;
  if (offset !== "Z") {
    const sign = offset.startsWith("-") ? -1 : 1;
    const digits = offset.slice(1).replace(":", "");
    const oh = Number(digits.slice(0, 2));
    const om = digits.length > 2 ? Number(digits.slice(2, 4)) : 0;
    if (oh > 23 || om > 59) return null;
    offsetMinutes = sign * (oh * 60 + om);
  }
  const utc = Date.UTC(year, month - 1, day, hour, minute, second, ms);
  return new Date(utc - offsetMinutes * 60_000);
}

/** The local calendar day of an instant. */
export function localDay(instant: Date): CalendarDay {
  return { year: instant.getFullYear(), month: instant.getMonth() + 1, day: instant.getDate() };
}

/** Whole calendar days from one local day to another; daylight-saving changes cannot shift it. */
export function calendarDaysBetween(from: CalendarDay, to: CalendarDay): number {
  const a = Date.UTC(from.year, from.month - 1, from.day);
  const b = Date.UTC(to.year, to.month - 1, to.day);
  return Math.round((b - a) / DAY_MS);
}

/** Today's local calendar date as YYYY-MM-DD. */
export function localDateText(instant: Date): string {
  const { year, month, day } = localDay(instant);
  return `${String(year).padStart(4, "0")}-${String(month).padStart(2, "0")}-${String(day).padStart(2, "0")}`;
}

/** The four-digit year a YYYY-MM-DD text names, or null when it names no real date. */
export function calendarYearOf(text: unknown): string | null {
  if (typeof text !== "string") return null;
  const match = /^(\d{4})-(\d{2})-(\d{2})/.exec(text);
  if (!match) return null;
  const [, y, mo, d] = match;
  const month = Number(mo);
  const day = Number(d);
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(Number(y), month)) return null;
  return y ?? null;
}

/** The years a typed date may name. */
export const PLAUSIBLE_YEARS = { first: 1900, last: 2099 } as const;

/**
 * A YYYY-MM-DD text naming a real day of a plausible year. A date field passes through 0002, 0020
 * and 0202 while 2026 is typed digit by digit, and a year typed as 26 stays 0026: such a date is
 * invalid, never stored.
 */
export function isPlausibleCalendarDate(text: unknown): boolean {
  if (typeof text !== "string" || !/^\d{4}-\d{2}-\d{2}$/.test(text)) return false;
  const year = calendarYearOf(text);
  return year !== null && Number(year) >= PLAUSIBLE_YEARS.first && Number(year) <= PLAUSIBLE_YEARS.last;
}
