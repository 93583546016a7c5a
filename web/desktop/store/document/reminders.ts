// The list of late, unpaid invoices the host turns into its daily reminder.
import { calendarDaysBetween, localDay, parseIsoDateTime, type CalendarDay } from "./dates";
import type { AppState, Client, Invoice, ReminderEntry, ReminderSnapshot } from "./types";
import { readNumber } from "./values";

const DEFAULT_REMINDER_DAYS = 7;

/**
 * The host refuses the whole snapshot unless this is a whole number, so it is always one. Like
 * the settings screen, anything but a whole number of at least 1 (a fraction too) counts as 7.
 */
export function reminderDaysOf(setting: unknown): number {
  const days = readNumber(setting, DEFAULT_REMINDER_DAYS);
  return Number.isSafeInteger(days) && days >= 1 ? days : DEFAULT_REMINDER_DAYS;
}

const DATE_ONLY = /^\d{4}-\d{2}-\d{2}$/;
// The local day of a date without a time, by its text: the same in every time zone, and invoices
// share a few hundred of them, so each is read once.
const dayOfDate = new Map<string, CalendarDay | null>();

function dayOf(text: unknown): CalendarDay | null {
  if (typeof text === "string" && DATE_ONLY.test(text)) {
    let day = dayOfDate.get(text);
    if (day === undefined) {
      const date = parseIsoDateTime(text);
      day = date ? localDay(date) : null;
      dayOfDate.set(text, day);
    }
    return day;
  }
  const date = parseIsoDateTime(text);
  return date ? localDay(date) : null;
}

/** The day of the due date when it names a real date, else of the issue date. */
function referenceDay(invoice: { dueDate?: unknown; issueDate?: unknown }): CalendarDay | null {
  return dayOf(invoice.dueDate) ?? dayOf(invoice.issueDate);
}

// What one invoice gave, for the client record, the setting and the day it was worked out with.
// Records are never changed in place, and a change of the document replaces a few invoices: the
// others give their entry again without reading their dates.
interface InvoiceLateness {
  client: Client;
  reminderDays: number;
  today: string;
  entry: ReminderEntry | null;
}
const latenessOf = new WeakMap<object, InvoiceLateness>();

function reminderEntry(
  invoice: Invoice,
  client: Client,
  reminderDays: number,
  today: CalendarDay,
): ReminderEntry | null {
  const remainingAmount = readNumber(invoice.remainingAmount, 0);
  const reference = referenceDay(invoice);
  if (!reference) return null;
  const overdueDays = calendarDaysBetween(reference, today);
  if (overdueDays < reminderDays) return null;
  return {
    invoiceId: String(invoice.id),
    invoiceNumber: String(invoice.invoiceNumber ?? ""),
    clientName: String(client.fullName ?? ""),
    phone: String(client.phone ?? ""),
    remainingAmount,
    overdueDays,
  };
}

export function buildReminderSnapshot(state: AppState, now: Date = new Date()): ReminderSnapshot {
  const reminderDays = reminderDaysOf(state.settings.reminderDays);
  const today = localDay(now);
  const todayKey = `${today.year}-${today.month}-${today.day}`;
  // The first client with an id wins, as a lookup by id does; one pass instead of one per invoice.
  const clients = new Map<string, Client>();
  for (const client of state.clients) if (!clients.has(client.id)) clients.set(client.id, client);
  const reminders: ReminderEntry[] = [];
  for (const invoice of state.invoices) {
    if (!(readNumber(invoice.remainingAmount, 0) > 0)) continue;
    const client = clients.get(invoice.clientId);
    if (!client) continue;
    let known = latenessOf.get(invoice);
    if (!known || known.client !== client || known.reminderDays !== reminderDays || known.today !== todayKey) {
      known = { client, reminderDays, today: todayKey, entry: reminderEntry(invoice, client, reminderDays, today) };
      latenessOf.set(invoice, known);
    }
    if (known.entry) reminders.push(known.entry);
  }
  // Stable sort: equal lateness keeps document order.
  reminders.sort((a, b) => b.overdueDays - a.overdueDays);
  return { reminderDays, reminders };
}

/** Whether two snapshots say the same: the host holding one needs not be sent the other. */
export function sameReminderSnapshot(a: ReminderSnapshot, b: ReminderSnapshot): boolean {
  if (a.reminderDays !== b.reminderDays || a.reminders.length !== b.reminders.length) return false;
  return a.reminders.every((entry, index) => {
    const other = b.reminders[index] as ReminderEntry;
    return (
      entry === other ||
      (entry.invoiceId === other.invoiceId &&
        entry.invoiceNumber === other.invoiceNumber &&
        entry.clientName === other.clientName &&
        entry.phone === other.phone &&
        entry.remainingAmount === other.remainingAmount &&
        entry.overdueDays === other.overdueDays)
    );
  });
}
