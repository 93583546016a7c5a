// Readers for values that may come from another writer (the phone) and so may have any JSON type.

export type PlainObject = Record<string, unknown>;

export function isPlainObject(value: unknown): value is PlainObject {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** A number, or a numeric text, as a finite number; anything else gives the fallback. */
export function readNumber(value: unknown, fallback: number): number {
  if (typeof value === "number") return Number.isFinite(value) ? value : fallback;
  if (typeof value === "string") {
    const text = value.trim();
    if (text === "") return fallback;
    const parsed = Number(text);
    return Number.isFinite(parsed) ? parsed : fallback;
  }
  return fallback;
}

// Keys that would reach an object's prototype when assigned.
export const UNSAFE_KEYS = new Set(["__proto__", "constructor", "prototype"]);

/** Copies the own keys of each source onto a fresh object, never touching prototypes. */
export function safeMerge<T extends object>(...sources: unknown[]): T {
  const target: PlainObject = {};
  for (const source of sources) {
    if (!isPlainObject(source)) continue;
    for (const key of Object.keys(source)) {
      if (UNSAFE_KEYS.has(key)) continue;
      target[key] = source[key];
    }
  }
  return target as T;
}

/** Drops keys whose value is undefined, so optional keys are absent rather than empty. */
export function withoutUndefined<T extends object>(record: T): T {
  const result: PlainObject = {};
  for (const [key, value] of Object.entries(record)) {
    if (value !== undefined && !UNSAFE_KEYS.has(key)) result[key] = value;
  }
  return result as T;
}

/** A trimmed text, or undefined when it is missing or blank. */
export function trimmedOrAbsent(value: string | undefined | null): string | undefined {
  if (typeof value !== "string") return undefined;
  const text = value.trim();
  return text === "" ? undefined : text;
}

/** A value shown as text: a text as it is, a finite number as its digits, anything else empty. */
export function textOf(value: unknown): string {
  if (typeof value === "string") return value;
  if (typeof value === "number" && Number.isFinite(value)) return String(value);
  return "";
}
