// The live preview's colours: the chosen design's palette, with the fixed colours of the
// "cachet" arrangement, and the paper's width for the paper size.
import { getPrintTemplate, type PrintTemplatePreview } from "../print/registry";
import { isPaperSize, type PaperSize } from "../store/document/paperSizes";
import type { Settings } from "../store/document/types";

export interface PaperPalette extends PrintTemplatePreview {
  /** Business name and the saved number. */
  nameColor: string;
  /** Address and identifier lines, the number and date labels, the vintage band. */
  headerText: string;
  /** Rules, borders and corner marks. */
  separator: string;
  /** The rule under the header. */
  headerRule: string;
}

export const CACHET_GREEN = "#0F4C2A";
export const CACHET_GOLD = "#C4901A";

export function paperPalette(settings: Settings): PaperPalette {
  const preview = getPrintTemplate(settings.printTemplateId || "template-1").preview;
  if (preview.layoutVariant === "cachet") {
    return { ...preview, nameColor: "#FFFFFF", headerText: "#8AC4A0", separator: CACHET_GOLD, headerRule: CACHET_GOLD };
  }
  return {
    ...preview,
    nameColor: preview.bizNameColor,
    headerText: preview.accentColor,
    separator: preview.separatorColor,
    headerRule: preview.layoutVariant === "minimal" ? "#0A0A0A" : preview.separatorColor,
  };
}

/** A5 and Letter narrow the paper; A4 (and anything else) takes the free width. */
const PAPER_MAX_WIDTH: Record<PaperSize, number | undefined> = { A4: undefined, A5: 760, Letter: 940 };

export function paperMaxWidth(paperSize: unknown): number | undefined {
  return isPaperSize(paperSize) ? PAPER_MAX_WIDTH[paperSize] : undefined;
}
