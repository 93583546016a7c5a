// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { buildInvoicePrintHtml, openInvoicePrint } from "./print.js";
import { app, resetApp } from "./state.js";
import { testInvoice } from "./test-invoice.js";
import { toast } from "./ui.js";
import { formatMoney } from "./values.js";

vi.mock("./ui.js", () => ({ toast: vi.fn() }));

const invoice = (fields = {}) =>
  testInvoice({
    lineItems: [
      { id: "line-1", description: "Peinture <b>mur</b>", price: 150.555, qty: 2 },
      { id: "line-2", description: "", price: 10, qty: -3 },
    ],
    total: 311.11,
    remainingAmount: 11.11,
    ...fields,
  });

// The print page parsed, as the new window shows it.
const parse = (html) => new DOMParser().parseFromString(html, "text/html");
const cellsOf = (doc) => [...doc.querySelectorAll("tbody tr")].map((row) => [...row.cells].map((c) => c.textContent));

describe("print page", () => {
  it("lays out the invoice with escaped values and the fixed texts", () => {
    const html = buildInvoicePrintHtml(invoice(), "Amal <script>x()</script>", "Atelier & Co");
    expect(html.startsWith('<!doctype html>\n<html lang="fr">\n<head>\n<meta charset="utf-8">\n')).toBe(true);
    expect(html).toContain('<meta name="viewport" content="width=device-width,initial-scale=1">');
    expect(html).toContain("<title>Facture FAC-2026-0007</title>");
    expect(html).toContain(
      "<style>@page{size:auto;margin:14mm;}body{font-family:Segoe UI,Arial,sans-serif;color:#1f1b13;" +
        "margin:0;padding:14px;}h1{margin:0 0 4px;font-size:24px;}",
    );
    expect(html).toContain(".totals strong{display:block;font-size:14px;margin:2px 0;}</style>");
    expect(html).not.toContain("<script>x()");
    expect(html).not.toContain("<b>mur");

    const doc = parse(html);
    expect(doc.querySelector("h1").textContent).toBe("FAC-2026-0007");
    expect(doc.querySelector("p.muted").textContent).toBe("Atelier & Co");
    expect([...doc.querySelectorAll("body > p:not(.muted)")].map((p) => p.textContent)).toEqual([
      "Client: Amal <script>x()</script>",
      "Date: 01/03/2026",
      "Echeance: -",
    ]);
    expect([...doc.querySelectorAll("thead th")].map((th) => th.textContent)).toEqual([
      "#",
      "Designation",
      "Qte",
      "Prix",
      "Total",
    ]);
    expect(cellsOf(doc)).toEqual([
      ["1", "Peinture <b>mur</b>", "2", formatMoney(150.56), formatMoney(301.12)],
      ["2", "Ligne", "-3", formatMoney(10), formatMoney(10)],
    ]);
    expect([...doc.querySelectorAll(".totals strong")].map((s) => s.textContent)).toEqual([
      `Total: ${formatMoney(311.11)}`,
      `Reste a payer: ${formatMoney(11.11)}`,
    ]);
    expect(doc.querySelector("section")).toBeNull();
    const scripts = doc.querySelectorAll("script");
    expect(scripts).toHaveLength(1);
    expect(scripts[0].textContent).toBe(
      'window.addEventListener("load",function(){setTimeout(function(){window.focus();window.print();},120);});',
    );
  });

  it("falls back for an invoice without number, lines or totals, and shows trimmed notes", () => {
    const html = buildInvoicePrintHtml(
      { invoiceNumber: "", lineItems: [], notes: "  Payable a reception\n<merci>  " },
      "Client",
      "Quorix Telu",
    );
    expect(html).toContain("<title>Facture </title>");
    const doc = parse(html);
    expect(doc.querySelector("h1").textContent).toBe("Facture");
    expect(doc.querySelector("tbody").innerHTML).toBe('<tr><td colspan="5">Aucune ligne</td></tr>');
    expect([...doc.querySelectorAll(".totals strong")].map((s) => s.textContent)).toEqual([
      `Total: ${formatMoney(0)}`,
      `Reste a payer: ${formatMoney(0)}`,
    ]);
    expect(doc.querySelector("section h3").textContent).toBe("Notes");
    expect(doc.querySelector("section p").textContent).toBe("Payable a reception\n<merci>");
    expect(parse(buildInvoicePrintHtml({ notes: "   " }, "C", "B")).querySelector("section")).toBeNull();
  });

  it("never ends the companion's own script early", () => {
    expect(buildInvoicePrintHtml(invoice(), "C", "B")).toMatch(/<\/script>\n<\/body>\n<\/html>$/);
  });
});

describe("openInvoicePrint", () => {
  beforeEach(() => {
    resetApp();
    app.data = {
      settings: { businessName: "Atelier Nour" },
      clients: [{ id: "cli-1", fullName: "Amal Bennani" }],
      invoices: [invoice()],
    };
    toast.mockClear();
  });
  afterEach(() => vi.restoreAllMocks());

  it("writes the page into a new window, cuts its opener and says so", () => {
    const written = [];
    const printWindow = {
      opener: window,
      document: {
        open: () => written.push("open"),
        write: (html) => written.push(html),
        close: () => written.push("close"),
      },
    };
    vi.spyOn(window, "open").mockReturnValue(printWindow);
    openInvoicePrint("inv-1");
    expect(window.open).toHaveBeenCalledWith("", "_blank");
    expect(written).toEqual(["open", buildInvoicePrintHtml(invoice(), "Amal Bennani", "Atelier Nour"), "close"]);
    expect(printWindow.opener).toBeNull();
    expect(toast.mock.calls).toEqual([["Apercu impression ouvert."]]);
  });

  it("says when the window was blocked, and does nothing for an unknown invoice", () => {
    vi.spyOn(window, "open").mockReturnValue(null);
    openInvoicePrint("inv-1");
    expect(toast.mock.calls).toEqual([["Impression bloquee. Autorisez les popups.", "error"]]);
    toast.mockClear();
    openInvoicePrint("inv-unknown");
    app.data = null;
    openInvoicePrint("inv-1");
    expect(window.open).toHaveBeenCalledTimes(1);
    expect(toast.mock.calls).toEqual([]);
  });
});
