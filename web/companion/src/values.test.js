import { afterEach, describe, expect, it, vi } from "vitest";
import {
  compareLocale,
  digitsOnly,
  formatDate,
  formatMoney,
  generateId,
  normalizeLookupValue,
  parseAmount,
  readPrice,
  round2,
  todayDate,
} from "./values.js";

describe("round2", () => {
  it.each([
    [0.125, 0.13],
    [-0.125, -0.12],
    [1.005, 1],
    ["", 0],
    [null, 0],
    ["12.345", 12.35],
    ["abc", 0],
    [Infinity, 0],
  ])("%s gives %s", (value, expected) => {
    expect(round2(value)).toBe(expected);
  });
});

describe("readPrice", () => {
  // The desktop editor's calculator reads the text; the phone counts invalid and negative
  // results as 0 and says whether the text was valid.
  it.each([
    ["2*150+40", 340, true],
    ["1 500,50", 1500.5, true],
    ["12,5", 12.5, true],
    ["150 MAD", 150, true],
    [".5", 0.5, true],
    ["12.", 12, true],
    ["\u0661\u0662 3", 123, true],
    ["", 0, true],
    [null, 0, true],
    [150, 150, true],
    ["-20", 0, true],
    ["10-10", 0, true],
    ["12,5,3", 0, false],
    ["1.500,50", 0, false],
    ["2*", 0, false],
    ["150 euros", 0, false],
    [",", 0, false],
    ["-", 0, false],
    ["9".repeat(400), 0, false],
  ])("%s reads as %s (valid: %s)", (text, amount, isValid) => {
    expect(readPrice(text)).toEqual({ amount, isValid });
    expect(parseAmount(text)).toBe(amount);
  });
});

describe("text helpers", () => {
  it("keeps only the digits of a phone number", () => {
    expect(digitsOnly("+212 6-12 34")).toBe("212612" + "34");
    expect(digitsOnly(undefined)).toBe("");
  });

  it("compares names without accents, case or outer blanks, keeping inner blanks", () => {
    expect(normalizeLookupValue("  Cafe\u0301  Cr\u00e8me ")).toBe("cafe  creme");
    expect(normalizeLookupValue(0)).toBe("");
  });
});

describe("display", () => {
  it("writes money in the fr-MA style followed by MAD", () => {
    expect(formatMoney(1234.5)).toBe(
      `${new Intl.NumberFormat("fr-MA", { minimumFractionDigits: 2 }).format(1234.5)} MAD`,
    );
    expect(formatMoney(1234.5)).toMatch(/^1.234,50 MAD$/);
    expect(formatMoney("")).toMatch(/^0,00 MAD$/);
  });

  it("writes a calendar date as day, month and year; anything else as it stands", () => {
    expect(formatDate("2024-03-05")).toBe("05/03/2024");
    expect(formatDate("")).toBe("-");
    expect(formatDate("2024-03-05T10:00:00+01:00")).toBe("2024-03-05T10:00:00+01:00");
  });
});

describe("dates after the phone changes zone", () => {
  const zoneAtStart = process.env.TZ;
  afterEach(() => {
    if (zoneAtStart === undefined) delete process.env.TZ;
    else process.env.TZ = zoneAtStart;
  });

  it("show the day and the time of the zone the phone is in now, not of the zone the page loaded in", async () => {
    process.env.TZ = "Pacific/Pago_Pago"; // UTC-11
    vi.resetModules();
    const values = await import("./values.js");
    process.env.TZ = "Pacific/Kiritimati"; // UTC+14
    const synced = new Date("2024-03-05T09:30:00Z"); // 23:30 on 5 March in Kiritimati
    const builtNow = (options) => new Intl.DateTimeFormat("fr-MA", options).format(synced);
    expect(values.formatDate("2024-03-05")).toBe("05/03/2024");
    expect(values.formatClockTime(synced)).toBe(builtNow({ hour: "2-digit", minute: "2-digit" }));
    expect(values.formatClockTime(synced)).toMatch(/^23.30$/);
    expect(values.formatDayAndTime(synced)).toBe(
      builtNow({ day: "2-digit", month: "2-digit", hour: "2-digit", minute: "2-digit" }),
    );
  });
});

describe("time and identifiers", () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it("takes today as the UTC date", () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date("2024-06-30T23:30:00-02:00"));
    expect(todayDate()).toBe("2024-07-01");
    vi.setSystemTime(new Date("2024-07-01T00:30:00+02:00"));
    expect(todayDate()).toBe("2024-06-30");
  });

  it("uses a UUID when the page has one, else time and a random part in base 36", () => {
    expect(generateId("inv")).toMatch(/^inv-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[0-9a-f]{4}-[0-9a-f]{12}$/);
    vi.stubGlobal("crypto", {});
    expect(generateId("cli")).toMatch(/^cli-[0-9a-z]+-[0-9a-z]{1,7}$/);
  });
});

describe("compareLocale", () => {
  it("orders calendar dates as the default collator does", () => {
    const dates = ["2024-01-10", "2023-12-31", "2024-01-02", "2024-01-10T08:00:00Z", "", "abc", "2024-1-5"];
    const collator = new Intl.Collator();
    for (const a of dates) {
      for (const b of dates) expect(Math.sign(compareLocale(a, b))).toBe(Math.sign(collator.compare(a, b)));
    }
  });
});
