// Each design at each paper size, printed to PDF by Chromium with the page's own size.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { printTemplateList } from "../desktop/print/registry";
import { printClient, printInvoiceFixture, printSettings, tenLineInvoice } from "../desktop/print/testSupport";
// @ts-expect-error -- a plain ES module shared with the node:test suites
import { launchChromium } from "./chromium.mjs";

const MM_TO_PT = 72 / 25.4;
// Page sizes in points: the page rule names the paper by its keyword, so Letter is the true
// 8.5 x 11 in (the sheet inside it is 216 x 279 mm).
const PAPERS = [
  ["A4", 210 * MM_TO_PT, 297 * MM_TO_PT],
  ["A5", 148 * MM_TO_PT, 210 * MM_TO_PT],
  ["Letter", 612, 792],
] as const;

let browser: Browser;
let folder: string;

beforeAll(async () => {
  browser = await launchChromium();
  folder = mkdtempSync(join(tmpdir(), "quorix-print-pdf-"));
});

afterAll(async () => {
  await browser?.close();
  if (!process.env.QT_KEEP_PDF) rmSync(folder, { recursive: true, force: true });
});

async function printToPdf(page: Page, markup: string, name: string): Promise<string> {
  await page.setContent(markup);
  const file = join(folder, `${name}.pdf`);
  writeFileSync(file, await page.pdf({ preferCSSPageSize: true, printBackground: true }));
  return file;
}

const pdfText = (file: string) => execFileSync("pdftotext", [file, "-"], { encoding: "utf8" }).replace(/\s+/g, " ");

function pdfInfo(file: string): { pages: number; width: number; height: number } {
  const info = execFileSync("pdfinfo", [file], { encoding: "utf8" });
  const size = /Page size:\s+([\d.]+) x ([\d.]+) pts/.exec(info);
  return { pages: Number(/Pages:\s+(\d+)/.exec(info)?.[1]), width: Number(size?.[1]), height: Number(size?.[2]) };
}

describe.each(printTemplateList.map((entry) => [entry.label, entry] as const))("%s", (_, template) => {
  it.each(PAPERS)("prints a 10-line invoice on one %s page", async (paperSize, width, height) => {
    const invoice = tenLineInvoice();
    // No stamp or watermark: their letters, drawn over the content, would interleave with its text.
    const settings = printSettings({ paperSize });
    const page = await browser.newPage();
    try {
      const file = await printToPdf(
        page,
        template.render(invoice, printClient(), settings),
        `${template.id}-${paperSize}`,
      );
      const info = pdfInfo(file);
      expect(info.pages).toBe(1);
      expect(info.width).toBeCloseTo(width, 0);
      expect(info.height).toBeCloseTo(height, 0);
      // A narrow total box may wrap the amount before its currency: compare words.
      const text = pdfText(file);
      expect(text).toContain("FAC-2026-0042");
      expect(text).toContain("Atelier Bennani");
      expect(text).toContain("1.245,00 MAD");
      expect(text).toContain("Prestation 10");
    } finally {
      await page.close();
    }
  });
});

// The largest amount an invoice holds in practice, on a line whose description is long enough to
// squeeze the amount column, with a payment so that the payment line carries large amounts too.
function largeInvoice() {
  return printInvoiceFixture({
    lineItems: [
      {
        id: "line-1",
        description: `Construction d'une villa clé en main, ${"gros œuvre, menuiserie, plomberie, électricité et finitions, ".repeat(4)}`,
        priceExpression: "9999999.99",
        price: 9_999_999.99,
        qty: 1,
      },
      { id: "line-2", description: "Garantie décennale", priceExpression: "0", price: 0, qty: 1 },
    ],
    total: 9_999_999.99,
    paidAmount: 1_250_000,
    remainingAmount: 8_749_999.99,
  });
}

interface FigureLayout {
  selector: string;
  text: string;
  lines: number;
  inside: boolean;
}

// Runs in the page: each amount's text, how many lines it takes, and whether it lies inside the
// box that holds it: within its padding across, within its edges up and down (a table cell's
// collapsed borders make its vertical padding too fine a measure).
function measureFigures(): FigureLayout[] {
  const innerBox = (element: Element) => {
    const rect = element.getBoundingClientRect();
    const style = getComputedStyle(element);
    // Rects are drawn at the sheet's zoom (A5); computed lengths are not.
    const scale = rect.width / parseFloat(style.width);
    const side = (name: string) =>
      (parseFloat(style.getPropertyValue(`padding-${name}`)) +
        parseFloat(style.getPropertyValue(`border-${name}-width`))) *
      scale;
    return { left: rect.left + side("left"), right: rect.right - side("right"), top: rect.top, bottom: rect.bottom };
  };
  const boxes: Array<[string, (element: Element) => Element | null]> = [
    [".total-amount", (element) => element.closest(".total-box")],
    [".lines td.amt", (element) => element],
    [".payment", (element) => element.closest(".page")],
  ];
  return boxes.flatMap(([selector, boxOf]) =>
    [...document.querySelectorAll(selector)].map((element) => {
      const range = document.createRange();
      range.selectNodeContents(element);
      const rects = [...range.getClientRects()].filter((rect) => rect.width > 0);
      const box = innerBox(boxOf(element)!);
      const tops = new Set(rects.map((rect) => Math.round(rect.bottom)));
      return {
        selector,
        text: (element.textContent ?? "").replace(/\s+/g, " "),
        lines: tops.size,
        inside: rects.every(
          (rect) =>
            rect.left >= box.left - 0.5 &&
            rect.right <= box.right + 0.5 &&
            rect.top >= box.top - 0.5 &&
            rect.bottom <= box.bottom + 0.5,
        ),
      };
    }),
  );
}

describe.each(printTemplateList.map((entry) => [entry.label, entry] as const))("%s", (_, template) => {
  it.each(PAPERS)("prints amounts up to 9.999.999,99 MAD whole on %s", async (paperSize) => {
    const page = await browser.newPage();
    try {
      const markup = template.render(largeInvoice(), printClient(), printSettings({ paperSize }));
      await page.emulateMedia({ media: "print" });
      await page.setContent(markup);
      expect(await page.evaluate(measureFigures)).toEqual([
        { selector: ".total-amount", text: "9.999.999,99 MAD", lines: 1, inside: true },
        { selector: ".lines td.amt", text: "9.999.999,99 MAD", lines: 1, inside: true },
        { selector: ".lines td.amt", text: "0,00 MAD", lines: 1, inside: true },
        { selector: ".payment", text: "Payé: 1.250.000,00 MAD · Reste: 8.749.999,99 MAD", lines: 1, inside: true },
      ]);

      const file = await printToPdf(page, markup, `${template.id}-${paperSize}-large`);
      expect(pdfInfo(file).pages).toBe(1);
      const text = pdfText(file);
      expect(text.match(/9\.999\.999,99 MAD/g)).toHaveLength(2);
      expect(text).toContain("1.250.000,00 MAD");
      expect(text).toContain("8.749.999,99 MAD");
    } finally {
      await page.close();
    }
  });
});
