// Paper sizes of printed invoices. Letter is kept in whole millimetres.
import { DEFAULT_PAPER_SIZE, isPaperSize, type PaperSize } from "../store/document/paperSizes";

export interface PaperDimensions {
  cssSize: PaperSize;
  width: string;
  height: string;
}

const DIMENSIONS: Readonly<Record<PaperSize, PaperDimensions>> = Object.freeze({
  A4: Object.freeze<PaperDimensions>({ cssSize: "A4", width: "210mm", height: "297mm" }),
  A5: Object.freeze<PaperDimensions>({ cssSize: "A5", width: "148mm", height: "210mm" }),
  Letter: Object.freeze<PaperDimensions>({ cssSize: "Letter", width: "216mm", height: "279mm" }),
});

/** The dimensions of a paper size name, compared exactly; anything else is A4. */
export function paperDimensions(paperSize?: unknown): PaperDimensions {
  return DIMENSIONS[isPaperSize(paperSize) ? paperSize : DEFAULT_PAPER_SIZE];
}
