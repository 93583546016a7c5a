import { describe, expect, it } from "vitest";
import { evaluatePriceExpression, foldArabicDigits, normalizePriceText } from "./priceExpression";

const valid: Array<[string, number]> = [
  ["", 0],
  ["   ", 0],
  ["dh", 0],
  ["=", 0],
  ["150", 150],
  ["2*150+40", 340],
  ["1+2*3-4/2", 5],
  ["(1+2)*3", 9],
  ["8/2/2", 2],
  ["2-3-4", -5],
  ["1,5", 1.5],
  ["1,000", 1],
  ["1.000", 1],
  ["1 000", 1000],
  ["1\u00A0000", 1000],
  ["1\u202F000", 1000],
  ["2 3", 23],
  ["\u0661\u0665\u0660", 150],
  ["\u06F1\u06F2", 12],
  ["\u0661\u0665\u0660\u066B\u0665", 150.5],
  ["\u0661\u066C\u0665\u0660\u0660", 1500],
  ["\u0662\u00D7\u0663", 6],
  ["\u200F150\u200E", 150],
  ["2x3", 6],
  ["2X3", 6],
  ["2×3", 6],
  ["10÷4", 2.5],
  ["100 dh", 100],
  ["100DH", 100],
  ["100 dhs", 100],
  ["100 d.h.", 100],
  ["100 MAD", 100],
  ["100 dirhams", 100],
  ["100 Dirham", 100],
  ["100 د.م.", 100],
  ["100 د م", 100],
  ["100 درهم", 100],
  ["1 500 dh", 1500],
  ["2dh3", 23],
  ["=2+2", 4],
  ["-5", -5],
  ["+5", 5],
  ["2-5", -3],
  ["2--3", 5],
  ["2*-3", -6],
  ["2+-3", -1],
  ["-.5", -0.5],
  ["5.", 5],
  [".5", 0.5],
  ["007", 7],
  ["-(2+3)", -5],
  ["+(2+3)", 5],
  ["2*-(3)", -6],
  ["2--(3)", 5],
  ["2/-(4)", -0.5],
  ["-(-(2))", 2],
  ["((2))", 2],
  ["0/5", 0],
  ["2.675", 2.68],
  ["1.005", 1],
  ["10/3", 3.33],
  ["-0.125", -0.12],
  ["-0.001", 0],
  ["0.1+0.2", 0.3],
];

const invalid = [
  "1.000,50",
  "1,000.50",
  " =2+2",
  "==2",
  "2=2",
  "--3",
  "2---3",
  "+",
  "-",
  "+.",
  "-.",
  ".",
  "1..2",
  "(2",
  "2)",
  "2+3)",
  "()",
  "2(3)",
  "(2)(3)",
  "(2)3",
  "(2+)",
  "2+",
  "2*",
  "*2",
  "/2",
  "(*2)",
  "-(",
  "1/0",
  "1/(3-3)",
  "1/0.0000000000001",
  "1e5",
  "2^3",
  "10%",
  "abc",
  "\u0968", // a digit of another script
  "9".repeat(400),
];

describe("evaluatePriceExpression", () => {
  it.each(valid)("reads «%s» as %d", (text, amount) => {
    const result = evaluatePriceExpression(text);
    expect(result).toEqual({ amount, isValid: true });
    expect(Object.is(result.amount, -0)).toBe(false);
  });

  it.each(invalid)("refuses «%s»", (text) => {
    expect(evaluatePriceExpression(text)).toEqual({ amount: 0, isValid: false });
  });
});

describe("normalisation", () => {
  it("folds both Arabic digit ranges", () => {
    expect(foldArabicDigits("\u0660\u0669\u06F0\u06F9")).toBe("0909");
  });

  it("drops only a leading '=' and treats every comma as a decimal mark", () => {
    expect(normalizePriceText("=1,5 + 2\u060C5")).toBe("1.5+2.5");
  });
});
