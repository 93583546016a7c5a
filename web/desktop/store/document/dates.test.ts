import { describe, expect, it } from "vitest";
import { isPlausibleCalendarDate } from "./dates";

describe("a date a user may give an invoice", () => {
  it.each([
    ["2026-03-05", true],
    ["2024-02-29", true],
    ["1900-01-01", true],
    ["2099-12-31", true],
    // A date field on the way to 2026, typed digit by digit, and a year typed as 26.
    ["0002-12-17", false],
    ["0020-12-17", false],
    ["0202-12-17", false],
    ["0026-12-17", false],
    ["1899-12-31", false],
    ["2100-01-01", false],
    ["", false],
    ["2026-02-30", false],
    ["2026-3-5", false],
    ["2026-03-05T10:00", false],
    ["+02026-03-05", false],
  ])("%j is plausible: %s", (date, plausible) => {
    expect(isPlausibleCalendarDate(date)).toBe(plausible);
  });
});
