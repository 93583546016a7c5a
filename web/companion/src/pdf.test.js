import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import {
  buildInvoicePdfBytes,
  buildPdfDocumentFromCommands,
  escapePdfText,
  estimatePdfTextWidth,
  formatPdfMoney,
  formatPdfNumber,
  invoicePdfCommands,
  normalizePdfText,
  pushPdfText,
  pushPdfTextRight,
  splitPdfLine,
  truncatePdfText,
} from "./pdf.js";

const NOW = new Date("2026-03-05T09:07:30.000Z");

const lines = (count) =>
  Array.from({ length: count }, (_, i) => ({
    id: `line-${i}`,
    description: `Prestation ${i + 1}`,
    price: 100 + i,
    qty: 2,
  }));

const invoice = (fields = {}) => ({
  id: "inv-1",
  invoiceNumber: "FAC-2026-0001",
  clientId: "cli-1",
  issueDate: "2026-03-01",
  dueDate: "2026-03-31",
  notes: "",
  lineItems: lines(1),
  total: 1234.5,
  totalHT: 1234.5,
  paidAmount: 234.5,
  remainingAmount: 1000,
  paymentStatus: "partial",
  ...fields,
});
const client = { id: "cli-1", fullName: "Amal Bennani", phone: "0612345678", city: "Fes" };

const commandsOf = (fields, who = client) =>
  invoicePdfCommands(invoice(fields), "Amal Bennani", "Atelier Nour", who, NOW);
const pdfOf = (fields, who = client) => buildInvoicePdfBytes(invoice(fields), "Amal Bennani", "Atelier Nour", who, NOW);
// The texts drawn, in order, read back from the "(...) Tj" commands.
const textsOf = (commands) =>
  commands.filter((c) => c.endsWith(") Tj")).map((c) => c.slice(1, -4).replace(/\\([\\()])/g, "$1"));

describe("text helpers", () => {
  it.each([
    ["Été à Fès, façade", "Ete a Fes, facade"],
    ["مرحبا", "?????"],
    ["ok 😀", "ok ??"],
    ["a\t\n\u00a0 b", "a b"],
    ["  kept  ", " kept "],
    [0, ""],
    [undefined, ""],
    [150.5, "150.5"],
  ])("normalizePdfText(%j) is %j", (input, expected) => {
    expect(normalizePdfText(input)).toBe(expected);
    expect(normalizePdfText(normalizePdfText(input))).toBe(expected);
  });

  it("escapes backslashes first, then parentheses", () => {
    expect(escapePdfText("a\\b (c) \\)")).toBe("a\\\\b \\(c\\) \\\\\\)");
  });

  it.each([
    [12, "12"],
    [-40, "-40"],
    [12.5, "12.5"],
    [1 / 3, "0.333"],
    [508.5, "508.5"],
    [2.0004, "2"],
    [-0, "0"],
    [Number.NaN, "0"],
    [Infinity, "0"],
    ["12", "0"],
    [undefined, "0"],
  ])("formatPdfNumber(%s) is %s", (input, expected) => {
    expect(formatPdfNumber(input)).toBe(expected);
  });

  it.each([
    [1234.5, "1,234.50 MAD"],
    [-1234.5, "-1,234.50 MAD"],
    [1000000, "1,000,000.00 MAD"],
    [0.125, "0.13 MAD"],
    ["99.9", "99.90 MAD"],
    [0, "0.00 MAD"],
    [-0, "0.00 MAD"],
    [undefined, "0.00 MAD"],
    ["abc", "0.00 MAD"],
    [Infinity, "0.00 MAD"],
  ])("formatPdfMoney(%s) is %s", (input, expected) => {
    expect(formatPdfMoney(input)).toBe(expected);
  });

  it("estimates width from the normalised length and the font size (10 by default)", () => {
    expect(estimatePdfTextWidth("abc", 9)).toBe(13.5);
    expect(estimatePdfTextWidth("été", undefined)).toBe(15);
    expect(estimatePdfTextWidth("😀", 8)).toBe(8);
  });

  it.each([
    ["x".repeat(60), 52, `${"x".repeat(49)}...`],
    ["x".repeat(52), 52, "x".repeat(52)],
    ["abcdef", 3, "abc"],
    ["abcdef", 5, "ab..."],
    ["École", 10, "Ecole"],
  ])("truncatePdfText(%j, %i) is %j", (input, max, expected) => {
    expect(truncatePdfText(input, max)).toBe(expected);
  });

  it.each([
    ["", 10, [""]],
    ["   \n ", 10, [""]],
    ["un deux trois", 7, ["un deux", "trois"]],
    ["un deux trois", 13, ["un deux trois"]],
    ["  un   deux  ", 20, ["un deux"]],
    ["ab abcdefghijkl cd", 5, ["ab", "abcde", "fghij", "kl cd"]],
    ["abcdefghij", 5, ["abcde", "fghij"]],
  ])("splitPdfLine(%j, %i) is %j", (input, max, expected) => {
    expect(splitPdfLine(input, max)).toEqual(expected);
  });

  it("writes a text group in black at the given point, right-aligned by estimate", () => {
    const commands = [];
    pushPdfText(commands, "/F2", 17, 52, 788, "Atelier (Nour)");
    pushPdfTextRight(commands, "/F1", 9, 549, 646, "12.50 MAD");
    expect(commands).toEqual([
      "0 g",
      "BT",
      "/F2 17 Tf",
      "1 0 0 1 52 788 Tm",
      "(Atelier \\(Nour\\)) Tj",
      "ET",
      "0 g",
      "BT",
      "/F1 9 Tf",
      "1 0 0 1 508.5 646 Tm",
      "(12.50 MAD) Tj",
      "ET",
    ]);
  });
});

describe("page content", () => {
  it("lays out the header, client box, one row, totals, notes and footer", () => {
    const commands = commandsOf({});
    expect(commands.slice(0, 5)).toEqual([
      "0.96 0.94 0.89 rg",
      "40 754 515 56 re f",
      "0.79 0.72 0.61 RG",
      "1 w",
      "40 754 515 56 re S",
    ]);
    expect(textsOf(commands)).toEqual([
      "Atelier Nour",
      "Quorix Telu - Facturation mobile",
      "FACTURE",
      "FAC-2026-0001",
      "Client",
      "Amal Bennani",
      "Tel: 0612345678 Ville: Fes",
      "Date: 01/03/2026",
      "Echeance: 31/03/2026",
      "Statut: Partielle",
      "#",
      "Designation",
      "Qte",
      "Prix",
      "Total",
      "1",
      "Prestation 1",
      "2",
      "100.00 MAD",
      "200.00 MAD",
      "Totaux",
      "Total HT",
      "1,234.50 MAD",
      "Total TTC",
      "1,234.50 MAD",
      "Paye / Reste",
      "234.50 MAD / 1,000.00 MAD",
      "Notes",
      "-",
      "Genere le 2026-03-05 09:07 - Quorix Telu",
    ]);
    // One row: the table ends at 640, the totals box at 546, the footer text at 524.
    expect(commands).toContain("40 640 515 40 re S");
    expect(commands).toContain("70 640 m 70 680 l S");
    expect(commands).toContain("360 546 195 78 re f");
    expect(commands).toContain("40 535 m 555 535 l S");
    expect(commands).toContain("1 0 0 1 40 524 Tm");
    expect(commands.filter((c) => c.endsWith(" l S") && c.startsWith("40 ") && c.includes(" m 555 "))).toEqual([
      "40 660 m 555 660 l S",
      "40 535 m 555 535 l S",
    ]);
  });

  it("draws every text in black, whatever fill the boxes set before", () => {
    const commands = commandsOf({ lineItems: lines(5), notes: "Une note" });
    commands.forEach((command, i) => {
      if (command === "BT") expect(commands[i - 1]).toBe("0 g");
    });
  });

  it("shows 13 lines in full and 14 as 12 plus a summary row", () => {
    const thirteen = commandsOf({ lineItems: lines(13) });
    expect(textsOf(thirteen)).toContain("Prestation 13");
    expect(thirteen).toContain("40 400 515 280 re S");
    expect(thirteen).toContain("1 0 0 1 40 284 Tm");

    const fourteen = commandsOf({ lineItems: lines(14) });
    const texts = textsOf(fourteen);
    expect(texts).toContain("Prestation 12");
    expect(texts).not.toContain("Prestation 13");
    expect(texts).toContain("+2 lignes supplementaires");
    expect(fourteen).toContain("1 0 0 1 48 406 Tm"); // the "..." row is the 13th
    expect(fourteen).toContain("40 400 515 280 re S");
  });

  it("fills rows from loose lines and an empty invoice", () => {
    const rowTexts = (lineItems) => textsOf(commandsOf({ lineItems })).slice(15, -10);
    expect(rowTexts([])).toEqual(["1", "Aucune ligne", "-", "-", "-"]);
    expect(
      rowTexts([
        { description: "  Cafe (grand) \\ 2 ", price: 12.345, qty: 0 },
        { description: "   ", price: "7.5", qty: 2.5 },
        { description: "x".repeat(60), qty: -3 },
        { description: "Thé à la menthe شاي" },
      ]),
    ).toEqual([
      "1",
      "Cafe (grand) \\ 2",
      "1",
      "12.35 MAD",
      "12.35 MAD",
      "2",
      "Ligne",
      "2.5",
      "7.50 MAD",
      "18.75 MAD",
      "3",
      `${"x".repeat(49)}...`,
      "1",
      "0.00 MAD",
      "0.00 MAD",
      "4",
      "The a la menthe ???",
      "1",
      "0.00 MAD",
      "0.00 MAD",
    ]);
    expect(commandsOf({ lineItems: [{ description: "a(b)\\c", price: 1, qty: 1 }] })).toContain("(a\\(b\\)\\\\c) Tj");
  });

  it.each([
    [{ paidAmount: 0, total: 100, remainingAmount: 40 }, "60.00 MAD / 40.00 MAD"],
    [{ paidAmount: undefined, total: 100, remainingAmount: 130 }, "0.00 MAD / 130.00 MAD"],
    [{ paidAmount: 25, total: 100, remainingAmount: 75 }, "25.00 MAD / 75.00 MAD"],
  ])("paid and remaining of %j read %s", (fields, expected) => {
    expect(textsOf(commandsOf(fields))).toContain(expected);
  });

  it("takes fallbacks for missing values", () => {
    const texts = textsOf(
      invoicePdfCommands({ lineItems: [], totalHT: null, total: 80, paymentStatus: "weird" }, "", "", null, NOW),
    );
    expect(texts.slice(0, 10)).toEqual([
      "Quorix Telu",
      "Quorix Telu - Facturation mobile",
      "FACTURE",
      "FACTURE",
      "Client",
      "Client",
      "Tel: - Ville: -",
      "Date: -",
      "Echeance: -",
      "Statut: Impayee",
    ]);
    // A null HT total counts as 0; an absent one falls back to the total.
    expect(texts).toContain("Total HT");
    expect(texts[texts.indexOf("Total HT") + 1]).toBe("0.00 MAD");
    const absentHT = textsOf(commandsOf({ totalHT: undefined, total: 80, paymentStatus: "paid" }));
    expect(absentHT[absentHT.indexOf("Total HT") + 1]).toBe("80.00 MAD");
    expect(absentHT).toContain("Statut: Payee");
    expect(textsOf(commandsOf({}, { phone: "", city: "Rabat" }))).toContain("Tel: - Ville: Rabat");
  });

  it("wraps notes to four lines of 60, the fourth cut and ended with ...", () => {
    const notesOf = (notes) => {
      const texts = textsOf(commandsOf({ notes }));
      return texts.slice(texts.indexOf("Notes") + 1, -1);
    };
    expect(notesOf("   ")).toEqual(["-"]);
    expect(notesOf(" Payable à réception.\nMerci ")).toEqual(["Payable a reception. Merci"]);
    const word = (n) => `mot-${String(n).padStart(2, "0")}`; // 6 characters: 8 a line, 55 long
    const long = Array.from({ length: 60 }, (_, i) => word(i)).join(" ");
    const shown = notesOf(long);
    expect(shown).toHaveLength(4);
    expect(shown[0]).toBe(Array.from({ length: 8 }, (_, i) => word(i)).join(" "));
    expect(shown[3]).toBe(`${Array.from({ length: 8 }, (_, i) => word(i + 24)).join(" ")}...`);
    // A fourth line longer than 56 characters gets the cut's own "..." and then one more.
    const fourthCut = notesOf(`${"a".repeat(240)} tail`)[3];
    expect(fourthCut).toBe(`${"a".repeat(53)}......`);
  });
});

// Reads the file's structure back from its bytes and checks every count and offset.
function checkStructure(bytes) {
  for (const byte of bytes) {
    if (byte !== 0x0a && (byte < 0x20 || byte > 0x7e)) throw new Error(`byte ${byte} is not printable ASCII`);
  }
  const text = new TextDecoder("ascii").decode(bytes);
  expect(text.startsWith("%PDF-1.4\n1 0 obj\n")).toBe(true);
  const tail = /startxref\n(\d+)\n%%EOF$/.exec(text);
  expect(tail).not.toBeNull();
  const xref = Number(tail[1]);
  expect(text.startsWith("xref\n0 7\n", xref)).toBe(true);
  const entries = text
    .slice(xref + "xref\n0 7\n".length)
    .split("\n")
    .slice(0, 7);
  expect(entries[0]).toBe("0000000000 65535 f ");
  entries.slice(1).forEach((entry, i) => {
    expect(entry).toMatch(/^\d{10} 00000 n $/);
    const offset = Number(entry.slice(0, 10));
    expect(text.startsWith(`${i + 1} 0 obj\n`, offset)).toBe(true);
  });
  expect(Number(entries[1].slice(0, 10))).toBe(9);
  const stream = /<< \/Length (\d+) >>\nstream\n/.exec(text);
  const start = stream.index + stream[0].length;
  const end = text.indexOf("endstream", start);
  expect(Number(stream[1])).toBe(end - start);
  expect(text[end - 1]).toBe("\n");
  expect(text.slice(xref).includes("trailer\n<< /Size 7 /Root 1 0 R >>\nstartxref\n")).toBe(true);
  return text;
}

describe("PDF file", () => {
  const folder = mkdtempSync(join(tmpdir(), "companion-pdf-"));
  afterAll(() => rmSync(folder, { recursive: true, force: true }));
  const run = (tool, ...args) => execFileSync(tool, args, { encoding: "latin1" });
  const writePdf = (name, bytes) => {
    const path = join(folder, name);
    writeFileSync(path, bytes);
    return path;
  };

  it("wraps commands in six objects with exact offsets, length and trailer", () => {
    const bytes = buildPdfDocumentFromCommands(["0 g", "BT", "ET"]);
    const text = checkStructure(bytes);
    expect(text).toContain("4 0 obj\n<< /Length 10 >>\nstream\n0 g\nBT\nET\nendstream\nendobj\n");
    expect(text).toContain(
      "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R " +
        "/Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> >>\nendobj\n",
    );
    expect(text.endsWith("%%EOF")).toBe(true);
  });

  const long = "Remarque (importante) \\ à lire: ".repeat(40);
  it.each([
    ["one line", { lineItems: lines(1) }, ["Prestation 1"]],
    ["13 lines", { lineItems: lines(13) }, ["Prestation 13"]],
    ["14 lines", { lineItems: lines(14) }, ["+2 lignes supplementaires"]],
    [
      "long notes and hostile texts",
      {
        lineItems: [{ description: "شاي (x) \\ 😀 ".repeat(10), price: 5, qty: 3 }],
        notes: long,
        invoiceNumber: "FAC/2026 (é)",
      },
      ["Remarque (importante) \\ a lire", "FAC/2026 (e)"],
    ],
  ])("%s: valid for qpdf, one A4 page of PDF 1.4, texts readable", (name, fields, expectedTexts) => {
    const bytes = pdfOf(fields);
    checkStructure(bytes);
    const path = writePdf(`${name.replace(/\W+/g, "-")}.pdf`, bytes);
    expect(run("qpdf", "--check", path)).toContain("No syntax or stream encoding errors found");
    const info = run("pdfinfo", path);
    expect(info).toMatch(/^Pages:\s+1$/m);
    expect(info).toMatch(/^PDF version:\s+1\.4$/m);
    expect(info).toMatch(/^Page size:\s+595 x 842 pts \(A4\)$/m);
    const words = run("pdftotext", "-layout", path, "-");
    for (const expected of ["Atelier Nour", "Amal Bennani", "Total TTC", "1,234.50 MAD", ...expectedTexts]) {
      expect(words).toContain(expected);
    }
    expect(words).toContain(fields.invoiceNumber ? "FAC/2026 (e)" : "FAC-2026-0001");
  });
});
