import { describe, expect, it } from "vitest";
import { defaultSettings } from "../../store/document/defaults";
import {
  editSetting,
  fieldText,
  isTicked,
  reminderDaysFromInput,
  shownPaperSize,
  shownTemplateId,
} from "./settingsForm";

describe("settings form rules", () => {
  it.each([
    ["", 7],
    ["0", 7],
    ["-3", 7],
    ["2.5", 7],
    ["abc", 7],
    ["1", 1],
    ["14", 14],
  ])("reminder delay %j stores %d", (text, days) => {
    expect(reminderDaysFromInput(text)).toBe(days);
  });

  it("ticks a box unless its value is false", () => {
    expect([true, undefined, null, "x", false].map(isTicked)).toEqual([true, true, true, true, false]);
  });

  it("shows missing or foreign values as empty text and the defaults of the lists", () => {
    expect([null, undefined, 12, "FAC", {}].map(fieldText)).toEqual(["", "", "12", "FAC", ""]);
    const blank = { ...defaultSettings, paperSize: "", printTemplateId: undefined as unknown as string };
    expect(shownPaperSize(blank)).toBe("A4");
    expect(shownTemplateId(blank)).toBe("template-1");
  });

  it("edits one key and keeps the keys the screen does not show", () => {
    const stored = { ...defaultSettings, tamponStyle: true, email: "a@b.ma" };
    const edited = editSetting(stored, "invoicePrefix", "");
    expect(edited).toEqual({ ...stored, invoicePrefix: "" });
    expect(stored.invoicePrefix).toBe(defaultSettings.invoicePrefix);
  });
});
