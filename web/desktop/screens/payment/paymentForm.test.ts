import { describe, expect, it } from "vitest";
import {
  IMAGE_TOO_LARGE,
  NOT_AN_IMAGE,
  buildSubmission,
  checkAmount,
  fullAmountText,
  halfAmountText,
  proofFileProblem,
} from "./paymentForm";

describe("the payment dialog's amount", () => {
  it.each([
    // text, remaining, busy, hasRemaining, exceeds, maySubmit
    ["50", 100.5, false, true, false, true],
    ["100.50005", 100.5, false, true, false, true],
    ["100.501", 100.5, false, true, true, false],
    ["0.004", 100.5, false, true, false, true],
    ["0", 100.5, false, true, false, false],
    ["", 100.5, false, true, false, false],
    ["abc", 100.5, false, true, false, false],
    ["-5", 100.5, false, true, false, false],
    ["50", 100.5, true, true, false, false],
    ["10", 0, false, false, true, false],
    ["0", 0, false, false, false, false],
  ])("%j of %d (busy %s)", (text, remaining, busy, hasRemaining, exceeds, maySubmit) => {
    expect(checkAmount(text, remaining, busy)).toEqual({ hasRemaining, exceeds, maySubmit });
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
