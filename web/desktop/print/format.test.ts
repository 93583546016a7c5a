import { format } from "date-fns";
import { describe, expect, it } from "vitest";
import {
  escapeHtmlText,
  formatAmount,
  formatDateLong,
  formatDateNumeric,
  formatDayMonth,
  lineDescriptionHtml,
  lineDetailText,
} from "./format";

describe("formatAmount", () => {
  it.each([
    [0, "0,00 MAD"],
    [-0, "0,00 MAD"],
    [-0.001, "0,00 MAD"],
    [1234.5, "1.234,50 MAD"],
    [1234567.891, "1.234.567,89 MAD"],
    [-1234.5, "-1.234,50 MAD"],
    [0.125, "0,13 MAD"],
    [12, "12,00 MAD"],
  ])("%s gives %s", (amount, text) => {
    expect(formatAmount(amount)).toBe(text);
  });

  it("holds plain spaces only", () => {
    expect(formatAmount(1234.5)).not.toMatch(/[\u00a0\u202f]/);
  });

  it("prints a stored amount that is not a number as zero instead of NaN", () => {
    expect(formatAmount(null as unknown as number)).toBe("0,00 MAD");
    expect(formatAmount("12.5" as unknown as number)).toBe("12,50 MAD");
  });
});

describe("date helpers", () => {
  const zones = ["Asia/Tokyo", "UTC", "America/Los_Angeles"];

  it.each(zones)("show 2025-03-05 as that day in %s", (zone) => {
    const saved = process.env.TZ;
    process.env.TZ = zone;
    try {
      expect(formatDateNumeric("2025-03-05")).toBe("05/03/2025");
      expect(formatDayMonth("2025-03-05")).toBe("05 Mar");
      expect(formatDateLong("2025-03-05")).toBe("05 March 2025");
    } finally {
      process.env.TZ = saved;
    }
  });

  it("show a date-time as the local day of its instant", () => {
    const saved = process.env.TZ;
    process.env.TZ = "Asia/Tokyo";
    try {
      expect(formatDateNumeric("2025-12-31T20:00:00Z")).toBe("01/01/2026");
      expect(formatDayMonth(new Date(2025, 10, 9))).toBe("09 Nov");
    } finally {
      process.env.TZ = saved;
    }
  });

  it.each([
    ["", "", "", ""],
    ["bientôt", "bientôt", "bientôt", "bientôt"],
    ["2025-02-30", "2025-02-30", "2025-02-30", "2025-02-30"],
  ])("%j: numeric %j, long %j, day-month %j", (value, numeric, long, dayMonth) => {
    expect(formatDateNumeric(value)).toBe(numeric);
    expect(formatDateLong(value)).toBe(long);
    expect(formatDayMonth(value)).toBe(dayMonth);
  });

  it("agrees with the date library's patterns in every month", () => {
    for (const [year, day] of [
      [2025, 1],
      [1999, 28],
      [10, 9],
    ] as const) {
      for (let month = 1; month <= 12; month += 1) {
        const text = `${String(year).padStart(4, "0")}-${String(month).padStart(2, "0")}-${String(day).padStart(2, "0")}`;
        const date = new Date(2000, month - 1, day);
        date.setFullYear(year);
        expect(formatDateNumeric(text)).toBe(format(date, "dd/MM/yyyy"));
        expect(formatDayMonth(text)).toBe(format(date, "dd MMM"));
        expect(formatDateLong(text)).toBe(format(date, "dd MMMM yyyy"));
      }
    }
  });

  it("gives the empty text for an absent value and never throws on stored nonsense", () => {
    expect(formatDayMonth()).toBe("");
    expect(formatDayMonth(null)).toBe("");
    expect(formatDayMonth(new Date(Number.NaN))).toBe("");
    expect(formatDateNumeric(null as unknown as string)).toBe("");
    expect(formatDateNumeric(20250305 as unknown as string)).toBe("20250305");
  });
});

describe("escapeHtmlText", () => {
  it("replaces the five characters, the ampersand first", () => {
    expect(escapeHtmlText(`<a href="x">Tom & Jerry's</a>`)).toBe(
      "&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&#039;s&lt;/a&gt;",
    );
  });

  it("escapes an existing entity again", () => {
    expect(escapeHtmlText("&amp;")).toBe("&amp;amp;");
  });
});

describe("line detail", () => {
  it.each([
    [{ qty: 3, unit: "m2", note: "blanc" }, "Qte: 3 m2 · blanc"],
    [{ qty: 1 }, ""],
    [{ qty: 1, unit: "h" }, "Qte: 1 h"],
    [{ qty: 0.5 }, ""],
    [{ qty: 2.5 }, "Qte: 2.5"],
    [{ qty: "4" }, "Qte: 4"],
    [{ note: "livré" }, "livré"],
    [{}, ""],
    // The quantity shown is the one billed: nothing above 0 bills (and prints) as 1.
    [{ qty: 0, unit: "h" }, "Qte: 1 h"],
    [{ qty: -3, unit: "u" }, "Qte: 1 u"],
    [{ qty: "abc", unit: "kg" }, "Qte: 1 kg"],
    [{ qty: null, unit: "m" }, "Qte: 1 m"],
    [{ qty: 1e21 }, "Qte: 1000000000000000000000"],
    [{ qty: 2, unit: null, note: 7 }, "Qte: 2 · 7"],
  ])("%j gives %j", (line, text) => {
    expect(lineDetailText(line)).toBe(text);
  });

  it("puts the escaped detail in a block under the escaped description", () => {
    expect(lineDescriptionHtml({ description: "Pose <b>", qty: 2, note: "a&b" }, "#123456")).toBe(
      'Pose &lt;b&gt;<div style="margin-top:4px;font-size:11px;color:#123456">Qte: 2 · a&amp;b</div>',
    );
    expect(lineDescriptionHtml({ description: "Pose", qty: 1 }, "#123456")).toBe("Pose");
  });
});
