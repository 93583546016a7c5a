import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { calendarDaysBetween, localDay, parseIsoDateTime } from "./dates";
import { buildReminderSnapshot, reminderDaysOf } from "./reminders";
import { client, documentWith, invoice } from "./testSupport";
import { buildWhatsappMessage, formatMoroccanAmount } from "./whatsappMessage";

// A zone with daylight-saving changes, so local-day counting is really exercised.
let savedTz: string | undefined;
beforeAll(() => {
  savedTz = process.env.TZ;
  process.env.TZ = "Europe/Paris";
});
afterAll(() => {
  if (savedTz === undefined) delete process.env.TZ;
  else process.env.TZ = savedTz;
});

const late = (id: string, fields: Parameters<typeof invoice>[0] extends infer F ? Partial<F> : never) =>
  invoice({ id, total: 100, remainingAmount: 100, paymentStatus: "unpaid", ...fields });

describe("buildReminderSnapshot", () => {
  const clients = [client("client-1", "Amal", { phone: "0611" }), client("client-2", "Badr", { phone: "0622" })];
  const today = new Date(2026, 2, 10, 8, 30); // 10 March 2026, local

  it("lists unpaid invoices late by at least reminderDays, most late first, ties in document order", () => {
    const state = documentWith({
      clients,
      invoices: [
        late("a", { issueDate: "2026-03-09", dueDate: "2026-03-03" }), // due 7 days ago
        late("b", { issueDate: "2026-03-04" }), // issued 6 days ago, no due date: not yet
        late("c", { issueDate: "2026-03-01", dueDate: "", clientId: "client-2" }), // empty due date: issue date, 9 days
        late("d", { issueDate: "2026-02-20", remainingAmount: 0, paymentStatus: "paid" }), // paid
        late("e", { issueDate: "2026-02-20", clientId: "ghost" }), // no client
        late("f", { issueDate: "2026-02-01", dueDate: "2026-03-03" }), // ties with "a"
        late("g", { issueDate: "not a date" }),
      ],
    });
    expect(buildReminderSnapshot(state, today)).toEqual({
      reminderDays: 7,
      reminders: [
        {
          invoiceId: "c",
          invoiceNumber: "FAC-2026-c",
          clientName: "Badr",
          phone: "0622",
          remainingAmount: 100,
          overdueDays: 9,
        },
        {
          invoiceId: "a",
          invoiceNumber: "FAC-2026-a",
          clientName: "Amal",
          phone: "0611",
          remainingAmount: 100,
          overdueDays: 7,
        },
        {
          invoiceId: "f",
          invoiceNumber: "FAC-2026-f",
          clientName: "Amal",
          phone: "0611",
          remainingAmount: 100,
          overdueDays: 7,
        },
      ],
    });
  });

  it("treats an impossible due date as missing and falls back to the issue date", () => {
    const state = documentWith({ clients, invoices: [late("x", { issueDate: "2026-02-27", dueDate: "2026-02-30" })] });
    expect(buildReminderSnapshot(state, today).reminders.map((r) => r.overdueDays)).toEqual([11]);
  });

  it("counts calendar days across the spring daylight-saving change", () => {
    // Paris moves to summer time on 29 March 2026: that day has 23 hours.
    const state = documentWith({ clients, invoices: [late("x", { issueDate: "2026-03-28" })] });
    const snapshot = buildReminderSnapshot(
      { ...state, settings: { ...state.settings, reminderDays: 1 } },
      new Date(2026, 3, 4, 0, 30),
    );
    expect(snapshot.reminders[0]?.overdueDays).toBe(7);
    expect(calendarDaysBetween(localDay(new Date(2026, 9, 24, 23)), localDay(new Date(2026, 9, 26, 0, 10)))).toBe(2);
  });

  it("honours an offset in a date-time reference", () => {
    // 23:30 UTC on 2 March is 00:30 on 3 March in Paris.
    const state = documentWith({ clients, invoices: [late("x", { issueDate: "2026-03-02T23:30:00Z" })] });
    expect(buildReminderSnapshot(state, today).reminders[0]?.overdueDays).toBe(7);
  });

  it.each([
    [7, 7],
    [3, 3],
    ["5", 5],
    [2.9, 7],
    ["1.5", 7],
    [0, 7],
    [-4, 7],
    [null, 7],
    ["abc", 7],
    [1e300, 7],
  ])("sends reminderDays %j as the whole number %d", (setting, expected) => {
    expect(reminderDaysOf(setting)).toBe(expected);
    expect(JSON.stringify(reminderDaysOf(setting))).toMatch(/^\d+$/);
  });

  // The same invoice records built again, as after a change of the document elsewhere: each entry
  // follows what changed around it.
  it("built again on the same invoices, follows a replaced client, a new setting, a new day and a paid invoice", () => {
    const invoices = [
      late("a", { issueDate: "2026-03-01" }),
      late("b", { issueDate: "2026-03-02", clientId: "client-2" }),
    ];
    const state = documentWith({ clients, invoices });
    const entries = (snapshot: ReturnType<typeof buildReminderSnapshot>) =>
      snapshot.reminders.map((r) => `${r.invoiceId} ${r.clientName} ${r.phone} ${r.overdueDays}`);
    expect(entries(buildReminderSnapshot(state, today))).toEqual(["a Amal 0611 9", "b Badr 0622 8"]);

    const renamed = [client("client-1", "Amal Idrissi", { phone: "0699" }), clients[1]!];
    expect(entries(buildReminderSnapshot({ ...state, clients: renamed }, today))).toEqual([
      "a Amal Idrissi 0699 9",
      "b Badr 0622 8",
    ]);
    const stricter = { ...state, settings: { ...state.settings, reminderDays: 9 } };
    expect(entries(buildReminderSnapshot(stricter, today))).toEqual(["a Amal 0611 9"]);
    expect(entries(buildReminderSnapshot(state, new Date(2026, 2, 12, 8, 30)))).toEqual([
      "a Amal 0611 11",
      "b Badr 0622 10",
    ]);
    const paid = {
      ...state,
      invoices: [invoices[0]!, { ...invoices[1]!, remainingAmount: 0, paymentStatus: "paid" as const }],
    };
    expect(entries(buildReminderSnapshot(paid, today))).toEqual(["a Amal 0611 9"]);
    expect(entries(buildReminderSnapshot(state, today))).toEqual(["a Amal 0611 9", "b Badr 0622 8"]);
  });
});

describe("parseIsoDateTime", () => {
  it.each(["2026-02-30", "2026-13-01", "2025-02-29", "2026-3-5", "20260305", "", "2026-03-05T25:00"])(
    "refuses %j",
    (text) => expect(parseIsoDateTime(text)).toBeNull(),
  );
  it("takes a date alone as local midnight", () => {
    expect(parseIsoDateTime("2024-02-29")?.getTime()).toBe(new Date(2024, 1, 29).getTime());
  });
});

describe("buildWhatsappMessage", () => {
  it("writes the exact eight lines", () => {
    expect(buildWhatsappMessage({ invoiceNumber: "FAC-2026-0007", total: 12345.6 })).toBe(
      "Salam 👋\n\nHadiya facture dyal lkhadma:\n\n📄 FAC-2026-0007\n💰 12.345,60 MAD\n\nMerci 🙏",
    );
  });

  it.each([
    [0, "0,00"],
    [1234.5, "1.234,50"],
    [999.999, "1.000,00"],
    [1234567.891, "1.234.567,89"],
    [-1234.5, "-1.234,50"],
  ])("formats %d as %s", (amount, text) => {
    expect(formatMoroccanAmount(amount)).toBe(text);
  });
});
