// The frame every design's page is built on, and the content all four read from the document.
import { lineAmount } from "../store/document/rules";
import type { Client, Invoice, LineItem, Settings } from "../store/document/types";
import { readNumber } from "../store/document/values";
import { formatAmount, formatLocalDate } from "./format";
import { fixedMarkup, html, type Html } from "./html";
import { paperDimensions, type PaperDimensions } from "./paper";
import { cssFamilyList, PRINT_FONT_FAMILY, printedCharacters, printFontRules } from "./printFont";
import { isEmptyText, textOf } from "./text";

export const DEFAULT_BUSINESS_NAME = "Quorix Telu";

export interface PrintedLineRow {
  position: number;
  line: LineItem;
  amount: string;
}

/** What a page shows, read once from the invoice, its client and the settings. */
export interface PrintView {
  invoiceNumber: string;
  issueDate: string;
  dueDate: string;
  business: {
    name: string;
    address: string;
    city: string;
    phone: string;
    /** The ICE when it is shown, else the empty text; the same for the RC. */
    ice: string;
    rc: string;
    showAddress: boolean;
  };
  client: { name: string; address: string; city: string; phone: string };
  lines: PrintedLineRow[];
  total: string;
  payment: { paid: string; remaining: string } | null;
  notes: string;
  footerNote: string;
  watermark: string;
  stamp: boolean;
  paper: PaperDimensions;
  printedOn: string;
}

/** Only the value false switches a show-setting off. */
function shown(flag: unknown): boolean {
  return flag !== false;
}

export function readPrintView(invoice: Invoice, client: Client, settings: Settings, now: Date = new Date()): PrintView {
  const lines = Array.isArray(invoice.lineItems) ? invoice.lineItems : [];
  const ice = textOf(settings.ice);
  const rc = textOf(settings.rc);
  const paidAmount = readNumber(invoice.paidAmount, 0);
  return {
    invoiceNumber: textOf(invoice.invoiceNumber),
    issueDate: textOf(invoice.issueDate),
    dueDate: textOf(invoice.dueDate),
    business: {
      name: isEmptyText(settings.businessName) ? DEFAULT_BUSINESS_NAME : textOf(settings.businessName),
      address: textOf(settings.address),
      city: textOf(settings.city),
      phone: textOf(settings.phone),
      ice: shown(settings.showIce) ? ice : "",
      rc: shown(settings.showRc) ? rc : "",
      showAddress: shown(settings.showAddress),
    },
    client: {
      name: textOf(client?.fullName),
      address: textOf(client?.address),
      city: textOf(client?.city),
      phone: textOf(client?.phone),
    },
    lines: lines.map((line, index) => ({ position: index + 1, line, amount: formatAmount(lineAmount(line)) })),
    total: formatAmount(invoice.total),
    payment:
      paidAmount > 0 ? { paid: formatAmount(paidAmount), remaining: formatAmount(invoice.remainingAmount) } : null,
    notes: textOf(invoice.notes),
    footerNote: textOf(settings.footerNote),
    watermark: textOf(settings.watermark),
    // A stored "false" text must not draw the stamp.
    stamp: settings.tamponStyle === true,
    paper: paperDimensions(settings.paperSize),
    printedOn: formatLocalDate(now, "dd/MM/yyyy"),
  };
}

/** The non-empty parts joined. */
export function joinParts(parts: readonly string[], separator: string): string {
  return parts.filter((part) => part !== "").join(separator);
}

/** The client's city, unless it is empty or repeats the address. */
export function clientCity(view: PrintView): string {
  const { city, address } = view.client;
  return city !== address ? city : "";
}

/** The footer note, or the design's own text when the user emptied it (white space stays). */
export function footerText(view: PrintView, designDefault: string): string {
  return view.footerNote !== "" ? view.footerNote : designDefault;
}

/** "ICE: …", followed by the RC, or the RC alone when the ICE is not shown. */
export function identifiersLine(view: PrintView, { rcAlone }: { rcAlone: boolean }): Html | null {
  const { ice, rc } = view.business;
  if (ice !== "") return rc !== "" ? html`ICE: ${ice} &nbsp;·&nbsp; RC: ${rc}` : html`ICE: ${ice}`;
  if (rc !== "" && rcAlone) return html`RC: ${rc}`;
  return null;
}

export interface DesignFrame {
  screenBackground: string;
  /** The design's families in order, the generic one last. */
  fontFamilies: readonly string[];
  ink: string;
  paperColor: string;
  /** Further declarations of the sheet (padding, border, overflow). */
  sheet: string;
  /** The design's own rules, fixed text of its source. */
  rules: string;
}

// On paper the sheet stops 1 mm short of the page's height: a sheet exactly as tall as the page
// spills a blank second page in WebKit.
function printRule(paper: PaperDimensions): string {
  // The designs' type and spacing are drawn for A4: at full size a 10-line invoice runs onto a
  // second A5 sheet in every design. A5 therefore prints the A4 sheet reduced by 148/210.
  const sheet =
    paper.cssSize === "A5"
      ? "margin:0;zoom:0.7047;width:210mm;min-height:calc(297mm - 1mm);"
      : `margin:0;min-height:calc(${paper.height} - 1mm);`;
  return `@media print{body{background:#fff;}.page{${sheet}}}`;
}

/**
 * The whole page: head, style element (page size, reset, body, sheet, design rules, print font,
 * print) and body. The print font comes first in the body's families (see printFont.ts).
 */
export function printPage(view: PrintView, design: DesignFrame, content: Html): string {
  const { paper } = view;
  const families = `"${PRINT_FONT_FAMILY}",${cssFamilyList(design.fontFamilies)}`;
  const style =
    `@page{size:${paper.cssSize} portrait;margin:0;}` +
    "*{margin:0;padding:0;box-sizing:border-box;}" +
    `body{background:${design.screenBackground};font-family:${families};font-size:13px;color:${design.ink};}` +
    `.page{width:${paper.width};min-height:${paper.height};margin:20px auto;background:${design.paperColor};position:relative;${design.sheet}}` +
    design.rules +
    printFontRules(design.fontFamilies, printedCharacters(content.text)) +
    printRule(paper);
  return html`<!doctype html><html lang="fr"><head><meta charset="utf-8"><title>${view.invoiceNumber}</title><style>${fixedMarkup(style)}</style></head><body><div class="page">${content}</div></body></html>`
    .text;
}
