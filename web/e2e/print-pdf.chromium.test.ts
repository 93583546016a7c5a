// Each design at each paper size, printed to PDF by Chromium with the page's own size.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Browser } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { printTemplateList } from "../desktop/print/registry";
import { printClient, printSettings, tenLineInvoice } from "../desktop/print/testSupport";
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
      await page.setContent(template.render(invoice, printClient(), settings));
      const file = join(folder, `${template.id}-${paperSize}.pdf`);
      writeFileSync(file, await page.pdf({ preferCSSPageSize: true, printBackground: true }));
      const info = pdfInfo(file);
      expect(info.pages).toBe(1);
      expect(info.width).toBeCloseTo(width, 0);
      expect(info.height).toBeCloseTo(height, 0);
      // A narrow total box may wrap the amount before its currency: compare words.
      const text = execFileSync("pdftotext", [file, "-"], { encoding: "utf8" }).replace(/\s+/g, " ");
      expect(text).toContain("FAC-2026-0042");
      expect(text).toContain("Atelier Bennani");
      expect(text).toContain("1.245,00 MAD");
      expect(text).toContain("Prestation 10");
    } finally {
      await page.close();
    }
  });
});
