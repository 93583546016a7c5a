// Stored texts may come from another writer (the phone) as null or a number: print them as text.
export function textOf(value: unknown): string {
  if (typeof value === "string") return value;
  if (typeof value === "number" || typeof value === "bigint") return String(value);
  return "";
}

/** True for the empty text and for an absent value. */
export function isEmptyText(value: unknown): boolean {
  return textOf(value) === "";
}
