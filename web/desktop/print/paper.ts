// Paper sizes of printed invoices. Letter is kept in whole millimetres.

export interface PaperDimensions {
  cssSize: "A4" | "A5" | "Letter";
  width: string;
  height: string;
}

const A4: PaperDimensions = Object.freeze({ cssSize: "A4", width: "210mm", height: "297mm" });

const PAPER_SIZES: ReadonlyMap<string, PaperDimensions> = new Map([
  ["A4", A4],
  ["A5", Object.freeze<PaperDimensions>({ cssSize: "A5", width: "148mm", height: "210mm" })],
  ["Letter", Object.freeze<PaperDimensions>({ cssSize: "Letter", width: "216mm", height: "279mm" })],
]);

/** The dimensions of a paper size name, compared exactly; anything else is A4. */
export function paperDimensions(paperSize?: unknown): PaperDimensions {
  return (typeof paperSize === "string" && PAPER_SIZES.get(paperSize)) || A4;
}
