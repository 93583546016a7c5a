// The list of late, unpaid invoices the host turns into its daily reminder.
import { calendarDaysBetween, localDay, parseIsoDateTime } from "./dates";
import type { AppState, Client, ReminderEntry, ReminderSnapshot } from "./types";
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

/** Due date when it names a real date, else the issue date. */
function referenceDate(invoice: { dueDate?: unknown; issueDate?: unknown }): Date | null {
  return parseIsoDateTime(invoice.dueDate) ?? parseIsoDateTime(invoice.issueDate);
}

export function buildReminderSnapshot(state: AppState, now: Date = new Date()): ReminderSnapshot {
  const reminderDays = reminderDaysOf(state.settings.reminderDays);
  const today = localDay(now);
  // The first client with an id wins, as a lookup by id does; one pass instead of one per invoice.
  const clients = new Map<string, Client>();
  for (const client of state.clients) if (!clients.has(client.id)) clients.set(client.id, client);
  const reminders: ReminderEntry[] = [];
  for (const invoice of state.invoices) {
    const remainingAmount = readNumber(invoice.remainingAmount, 0);
    if (!(remainingAmount > 0)) continue;
    const client = clients.get(invoice.clientId);
    if (!client) continue;
    const reference = referenceDate(invoice);
    if (!reference) continue;
    const overdueDays = calendarDaysBetween(localDay(reference), today);
    if (overdueDays < reminderDays) continue;
    reminders.push({
      invoiceId: String(invoice.id),
      invoiceNumber: String(invoice.invoiceNumber ?? ""),
      clientName: String(client.fullName ?? ""),
      phone: String(client.phone ?? ""),
      remainingAmount,
      overdueDays,
    });
  }
  // Stable sort: equal lateness keeps document order.
  reminders.sort((a, b) => b.overdueDays - a.overdueDays);
  return { reminderDays, reminders };
}
