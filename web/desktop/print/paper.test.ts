import { describe, expect, it } from "vitest";
import { paperDimensions } from "./paper";

describe("paperDimensions", () => {
  it.each([
    ["A4", "A4", "210mm", "297mm"],
    ["A5", "A5", "148mm", "210mm"],
    ["Letter", "Letter", "216mm", "279mm"],
    ["Legal", "A4", "210mm", "297mm"],
    ["a5", "A4", "210mm", "297mm"],
    ["", "A4", "210mm", "297mm"],
    [undefined, "A4", "210mm", "297mm"],
    ["constructor", "A4", "210mm", "297mm"],
  ])("%j gives %s %s x %s", (name, cssSize, width, height) => {
    expect(paperDimensions(name)).toEqual({ cssSize, width, height });
  });
});
