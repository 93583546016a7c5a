// The paper sizes an invoice is drawn and printed on, in the order the lists offer them.

export const PAPER_SIZES = ["A4", "A5", "Letter"] as const;

export type PaperSize = (typeof PAPER_SIZES)[number];

/** The size of a document that names none, and of any name not in the list. */
export const DEFAULT_PAPER_SIZE: PaperSize = "A4";

export function isPaperSize(value: unknown): value is PaperSize {
  return typeof value === "string" && (PAPER_SIZES as readonly string[]).includes(value);
}
