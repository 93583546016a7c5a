import { describe, expect, it } from "vitest";
import {
  ALREADY_SETTLED,
  EXCEEDS_REMAINING,
  IMAGE_TOO_LARGE,
  NOT_AN_IMAGE,
  NOT_POSITIVE,
  UNREADABLE_AMOUNT,
  buildSubmission,
  checkAmount,
  fullAmountText,
  halfAmountText,
  proofFileProblem,
  typedAmount,
} from "./paymentForm";

describe("the payment dialog's amount", () => {
  it.each([
    // text, remaining, busy, exceeds, the reason it is refused
    ["50", 100.5, false, false, null],
    ["100.50005", 100.5, false, false, null],
    ["100.501", 100.5, false, true, EXCEEDS_REMAINING],
    ["0.004", 100.5, false, false, null],
    ["0", 100.5, false, false, NOT_POSITIVE],
    ["", 100.5, false, false, NOT_POSITIVE],
    ["-5", 100.5, false, false, NOT_POSITIVE],
    ["abc", 100.5, false, false, UNREADABLE_AMOUNT],
    ["50", 100.5, true, false, null],
    ["10", 0, false, true, ALREADY_SETTLED],
    ["0", 0, false, false, ALREADY_SETTLED],
  ])("%j of %d (busy %s)", (text, remaining, busy, exceeds, problem) => {
    expect(checkAmount(text, remaining, busy)).toEqual({
      hasRemaining: remaining > 0,
      exceeds,
      maySubmit: problem === null && !busy,
      problem,
    });
  });

  it.each([
    ["1560,50", 1560.5],
    ["1560.50", 1560.5],
    [" 1 560,50 ", 1560.5],
    ["1\u00a0560,5", 1560.5],
    ["12 345 678.9", 12345678.9],
    [",5", 0.5],
    ["7,", 7],
    ["-2,5", -2.5],
    ["1.560,50", Number.NaN],
    ["15 60", Number.NaN],
    ["1,2,3", Number.NaN],
    ["2*3", Number.NaN],
    [",", Number.NaN],
  ])("reads %j as %d", (text, amount) => {
    expect(typedAmount(text)).toBe(amount);
  });

  it.each([
    [100.5, "100.5", "50.25"],
    [0, "0", "0.00"],
    [-3, "-3", "0.00"],
    [99.98, "99.98", "49.99"],
  ])("quick fills of %d: all %j, half %j", (remaining, all, half) => {
    expect(fullAmountText(remaining)).toBe(all);
    expect(halfAmountText(remaining)).toBe(half);
  });

  it("sends a blank note as absent and the typed amount unrounded", () => {
    expect(buildSubmission("12.345", "transfer", "   ", null)).toEqual({ amount: 12.345, method: "transfer" });
    expect(buildSubmission("5", "cash", "  acompte ", null)).toEqual({ amount: 5, method: "cash", note: "acompte" });
  });

  it.each([
    [{ type: "image/png", size: 10 }, null],
    [{ type: "image/jpeg", size: 20 * 1024 * 1024 }, null],
    [{ type: "image/jpeg", size: 20 * 1024 * 1024 + 1 }, IMAGE_TOO_LARGE],
    [{ type: "application/pdf", size: 10 }, NOT_AN_IMAGE],
    [{ type: "", size: 10 }, NOT_AN_IMAGE],
  ])("a picked file %j is refused with %j", (file, problem) => {
    expect(proofFileProblem(file)).toBe(problem);
  });
});
