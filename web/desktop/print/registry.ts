// The four print designs, in the order the pickers list them, with the editor preview's palette.
import type { Client, Invoice, Settings } from "../store/document/types";
import { renderCachetMarocain } from "./designs/cachetMarocain";
import { renderClassicPro } from "./designs/classicPro";
import { renderProMinimal } from "./designs/proMinimal";
import { renderVintageAtelier } from "./designs/vintageAtelier";

export type PrintLayoutVariant = "classic" | "vintage" | "minimal" | "cachet";

/** The palette the editor's live preview paints with; the printed page does not read it. */
export interface PrintTemplatePreview {
  layoutVariant: PrintLayoutVariant;
  paperBg: string;
  accentColor: string;
  separatorColor: string;
  totalBorder: string;
  totalBg: string;
  totalText: string;
  totalLabel: string;
  bizNameColor: string;
  bizNameStyle: "normal" | "italic";
  rowSeparator: string;
}

export interface PrintTemplate {
  id: string;
  label: string;
  preview: PrintTemplatePreview;
  render: (invoice: Invoice, client: Client, settings: Settings) => string;
}

export const DEFAULT_PRINT_TEMPLATE_ID = "template-1";

export const printTemplateList: readonly PrintTemplate[] = Object.freeze(
  [
    {
      id: "template-1",
      label: "Classic Pro",
      preview: {
        layoutVariant: "classic",
        paperBg: "#FFFFFF",
        accentColor: "#3D6B36",
        separatorColor: "#E0D8CC",
        totalBorder: "2px solid #3D6B36",
        totalBg: "#F5FAF5",
        totalText: "#2A4E27",
        totalLabel: "#4D7045",
        bizNameColor: "#1A1807",
        bizNameStyle: "normal",
        rowSeparator: "#EDE8E0",
      },
      render: renderClassicPro,
    },
    {
      id: "vintage-atelier",
      label: "Vintage Atelier",
      preview: {
        layoutVariant: "vintage",
        paperBg: "#FEFAF3",
        accentColor: "#8B6914",
        separatorColor: "#C8A86A",
        totalBorder: "1px solid #C8A86A",
        totalBg: "#FDF8ED",
        totalText: "#4A2E08",
        totalLabel: "#9A7A3A",
        bizNameColor: "#4A2E08",
        bizNameStyle: "italic",
        rowSeparator: "#D4BF90",
      },
      render: renderVintageAtelier,
    },
    {
      id: "pro-minimal",
      label: "Pro Minimal",
      preview: {
        layoutVariant: "minimal",
        paperBg: "#FFFFFF",
        accentColor: "#3A3A3A",
        separatorColor: "#D0D0D0",
        totalBorder: "none",
        totalBg: "#0A0A0A",
        totalText: "#FFFFFF",
        totalLabel: "#888888",
        bizNameColor: "#0A0A0A",
        bizNameStyle: "normal",
        rowSeparator: "#EBEBEB",
      },
      render: renderProMinimal,
    },
    {
      id: "cachet-marocain",
      label: "Cachet Marocain",
      preview: {
        layoutVariant: "cachet",
        paperBg: "#FFFFFF",
        accentColor: "#0F4C2A",
        separatorColor: "#C4901A",
        totalBorder: "2px solid #0F4C2A",
        totalBg: "#F0F7F1",
        totalText: "#0F4C2A",
        totalLabel: "#4D7045",
        bizNameColor: "#0F4C2A",
        bizNameStyle: "normal",
        rowSeparator: "#E8EDE8",
      },
      render: renderCachetMarocain,
    },
  ].map((entry) => Object.freeze({ ...entry, preview: Object.freeze(entry.preview) })) as PrintTemplate[],
);

const printTemplates: ReadonlyMap<string, PrintTemplate> = new Map(printTemplateList.map((entry) => [entry.id, entry]));

/** The entry of an id; an id the registry does not hold gives Classic Pro. */
export function getPrintTemplate(id?: unknown): PrintTemplate {
  return (
    (typeof id === "string" && printTemplates.get(id)) ||
    (printTemplates.get(DEFAULT_PRINT_TEMPLATE_ID) as PrintTemplate)
  );
}
