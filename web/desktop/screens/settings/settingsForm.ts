// Rules of the settings screen's working copy: what each control shows and what an edit stores.
import { DEFAULT_PAPER_SIZE } from "../../store/document/paperSizes";
import type { Settings } from "../../store/document/types";

export const LANGUAGES = [
  { value: "fr", label: "Français" },
  { value: "darija", label: "Darija" },
] as const;

export const DEFAULT_REMINDER_DAYS = 7;

/** The delay typed in "Rappel après": a whole number of at least 1, any other entry gives 7. */
export function reminderDaysFromInput(text: string): number {
  const value = text.trim() === "" ? Number.NaN : Number(text);
  return Number.isInteger(value) && value >= 1 ? value : DEFAULT_REMINDER_DAYS;
}

/** A check box is ticked unless the value is exactly false (a missing value shows ticked). */
export function isTicked(value: unknown): boolean {
  return value !== false;
}

/** The text a field shows: empty when the key is missing or holds no text (a phone's null). */
export function fieldText(value: unknown): string {
  if (typeof value === "string") return value;
  if (typeof value === "number" && Number.isFinite(value)) return String(value);
  return "";
}

export function shownPaperSize(settings: Settings): string {
  return fieldText(settings.paperSize) || DEFAULT_PAPER_SIZE;
}

export function shownTemplateId(settings: Settings): string {
  return fieldText(settings.printTemplateId) || "template-1";
}

/** The working copy after one edit: a fresh object, every other key kept as it was. */
export function editSetting<K extends string>(copy: Settings, key: K, value: unknown): Settings {
  return { ...copy, [key]: value };
}

/** The working copy holds an edit the stored settings do not. */
export function hasUnsavedChanges(copy: Settings, stored: Settings): boolean {
  const keys = new Set([...Object.keys(copy), ...Object.keys(stored)]);
  for (const key of keys) {
    if (!Object.is((copy as Record<string, unknown>)[key], (stored as Record<string, unknown>)[key])) return true;
  }
  return false;
}
