import { describe, expect, it } from "vitest";
import { availableShortcuts, shortcutForKey, type ShortcutKeyEvent } from "./shortcuts";

const press = (key: string, extra: Partial<ShortcutKeyEvent> = {}): ShortcutKeyEvent => ({
  key,
  ctrlKey: true,
  metaKey: false,
  shiftKey: true,
  altKey: false,
  repeat: false,
  ...extra,
});
const saved = { dialogOpen: false, hasSavedInvoice: true };
const unsaved = { dialogOpen: false, hasSavedInvoice: false };

describe("editor shortcuts", () => {
  it.each([
    ["L", {}, "addRow"],
    ["l", {}, "addRow"],
    ["C", { ctrlKey: false, metaKey: true }, "focusClientSearch"],
    ["W", {}, "focusWhatsappLookup"],
    ["N", {}, "startNewInvoice"],
  ])("Ctrl/Meta+Shift+%s runs %s", (key, extra, action) => {
    expect(shortcutForKey(press(key, extra), saved)?.action).toBe(action);
  });

  it.each([
    ["without Shift", press("L", { shiftKey: false })],
    ["without Ctrl or Meta", press("L", { ctrlKey: false })],
    ["with Alt", press("L", { altKey: true })],
    ["a held key's repeat", press("L", { repeat: true })],
    ["another letter", press("K")],
  ])("ignores a press %s", (_, event) => {
    expect(shortcutForKey(event, saved)).toBeNull();
  });

  it("is off while a dialog is open, and offers a new invoice only once one is saved", () => {
    expect(shortcutForKey(press("L"), { ...saved, dialogOpen: true })).toBeNull();
    expect(shortcutForKey(press("N"), unsaved)).toBeNull();
    expect(availableShortcuts(false).map((s) => s.badge)).toEqual(["Ctrl+Shift+L", "Ctrl+Shift+C", "Ctrl+Shift+W"]);
    expect(availableShortcuts(true).at(-1)?.label).toBe("Nouvelle facture");
  });
});
