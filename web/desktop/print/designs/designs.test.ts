// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import type { Client, Invoice, Settings } from "../../store/document/types";
import { getPrintTemplate } from "../registry";
import { PRINT_DAY, printClient, printInvoiceFixture, printSettings } from "../testSupport";
import { renderCachetMarocain } from "./cachetMarocain";
import { renderClassicPro } from "./classicPro";
import { renderProMinimal } from "./proMinimal";
import { renderVintageAtelier } from "./vintageAtelier";

type Render = (invoice: Invoice, client: Client, settings: Settings, now?: Date) => string;

const designs = {
  classic: renderClassicPro,
  vintage: renderVintageAtelier,
  minimal: renderProMinimal,
  cachet: renderCachetMarocain,
} satisfies Record<string, Render>;
type Design = keyof typeof designs;
const ALL = Object.keys(designs) as Design[];

function page(
  design: Design,
  {
    invoice = {},
    client = {},
    settings = {},
  }: { invoice?: Partial<Invoice>; client?: Partial<Client>; settings?: Partial<Settings> } = {},
): Document {
  const text = designs[design](printInvoiceFixture(invoice), printClient(client), printSettings(settings), PRINT_DAY);
  return new DOMParser().parseFromString(text, "text/html");
}

function textOf(doc: Document, selector: string): string | null {
  const element = doc.querySelector(selector);
  return element ? (element.textContent ?? "") : null;
}

function texts(doc: Document, selector: string): string[] {
  return [...doc.querySelectorAll(selector)].map((element) => element.textContent ?? "");
}

describe("the page frame", () => {
  it.each(ALL)("%s: a French page titled by the invoice number, one sheet", (design) => {
    const text = designs[design](printInvoiceFixture(), printClient(), printSettings(), PRINT_DAY);
    expect(
      text.startsWith('<!doctype html><html lang="fr"><head><meta charset="utf-8"><title>FAC-2026-0042</title><style>'),
    ).toBe(true);
    const doc = new DOMParser().parseFromString(text, "text/html");
    expect(doc.querySelectorAll("body > .page")).toHaveLength(1);
    expect(doc.querySelectorAll("script")).toHaveLength(0);
    expect(doc.querySelectorAll("style")).toHaveLength(1);
  });

  it.each([
    ["A4", "A4", "210mm", "297mm", "margin:0;min-height:calc(297mm - 1mm);"],
    ["A5", "A5", "148mm", "210mm", "margin:0;zoom:0.7047;width:210mm;min-height:calc(297mm - 1mm);"],
    ["Letter", "Letter", "216mm", "279mm", "margin:0;min-height:calc(279mm - 1mm);"],
    ["Legal", "A4", "210mm", "297mm", "margin:0;min-height:calc(297mm - 1mm);"],
  ])("paper %s: page rule %s, sheet %s by %s", (paperSize, cssSize, width, height, printedSheet) => {
    for (const design of ALL) {
      const style = page(design, { settings: { paperSize } }).querySelector("style")!.textContent!;
      expect(
        style.startsWith(`@page{size:${cssSize} portrait;margin:0;}*{margin:0;padding:0;box-sizing:border-box;}body{`),
      ).toBe(true);
      expect(style).toContain(`.page{width:${width};min-height:${height};margin:20px auto;`);
      // On paper the sheet stops short of the page's foot; A5 prints the A4 sheet reduced.
      expect(style.endsWith(`@media print{body{background:#fff;}.page{${printedSheet}}}`)).toBe(true);
    }
  });
});

describe("business identity", () => {
  // address line, identifiers line (null: none)
  const cases: [string, Partial<Settings>, Record<Design, [string | null, string | null]>][] = [
    [
      "all shown",
      {},
      {
        classic: ["5 avenue Hassan II, Rabat", "ICE: 001234567000089 \u00a0·\u00a0 RC: RC-45821"],
        vintage: ["5 avenue Hassan II, Rabat", "ICE: 001234567000089"],
        minimal: ["5 avenue Hassan II  ·  Rabat", null],
        cachet: ["5 avenue Hassan II, Rabat", "ICE: 001234567000089 \u00a0·\u00a0 RC: RC-45821"],
      },
    ],
    [
      "showAddress false",
      { showAddress: false },
      {
        classic: [null, "ICE: 001234567000089 \u00a0·\u00a0 RC: RC-45821"],
        vintage: ["5 avenue Hassan II, Rabat", "ICE: 001234567000089"],
        minimal: ["5 avenue Hassan II  ·  Rabat", null],
        cachet: ["Rabat", "ICE: 001234567000089 \u00a0·\u00a0 RC: RC-45821"],
      },
    ],
    [
      "empty address",
      { address: "" },
      {
        classic: ["Rabat", "ICE: 001234567000089 \u00a0·\u00a0 RC: RC-45821"],
        vintage: ["Rabat", "ICE: 001234567000089"],
        minimal: ["Rabat", null],
        cachet: ["Rabat", "ICE: 001234567000089 \u00a0·\u00a0 RC: RC-45821"],
      },
    ],
    [
      "ICE hidden, RC shown",
      { showIce: false },
      {
        classic: ["5 avenue Hassan II, Rabat", "RC: RC-45821"],
        vintage: ["5 avenue Hassan II, Rabat", null],
        minimal: ["5 avenue Hassan II  ·  Rabat", null],
        cachet: ["5 avenue Hassan II, Rabat", null],
      },
    ],
    [
      "RC hidden by an empty value",
      { rc: "", showRc: true },
      {
        classic: ["5 avenue Hassan II, Rabat", "ICE: 001234567000089"],
        vintage: ["5 avenue Hassan II, Rabat", "ICE: 001234567000089"],
        minimal: ["5 avenue Hassan II  ·  Rabat", null],
        cachet: ["5 avenue Hassan II, Rabat", "ICE: 001234567000089"],
      },
    ],
    [
      "no address, city, ICE or RC",
      { address: "", city: "", ice: "", rc: "" },
      {
        classic: [null, null],
        vintage: [null, null],
        minimal: [null, null],
        cachet: [null, null],
      },
    ],
  ];

  it.each(cases)("%s", (_, settings, expected) => {
    for (const design of ALL) {
      const doc = page(design, { settings });
      expect([design, textOf(doc, ".biz-address"), textOf(doc, ".biz-ids")]).toEqual([design, ...expected[design]]);
    }
  });

  it.each([
    [{ showIce: "no" as unknown as boolean }, true],
    [{ showIce: undefined as unknown as boolean }, true],
    [{ showIce: false }, false],
  ])("only false hides the ICE: %j", (settings, shown) => {
    expect(textOf(page("classic", { settings }), ".biz-ids")?.includes("ICE")).toBe(shown);
  });

  it.each(ALL)("%s: name (Quorix Telu when empty) and phone", (design) => {
    expect(textOf(page(design), ".biz-name")).toBe("Menuiserie Alami");
    expect(textOf(page(design, { settings: { businessName: "" } }), ".biz-name")).toBe("Quorix Telu");
    expect(textOf(page(design), ".biz-phone")).toBe("0537000000");
    expect(textOf(page(design, { settings: { phone: "" } }), ".biz-phone")).toBeNull();
  });
});

describe("invoice identity", () => {
  const expected: Record<Design, [string | null, string, string]> = {
    classic: ["Facture N°", "Date: 05/03/2026", "Échéance: 04/04/2026"],
    vintage: ["Réf.", "05 March 2026", "Éch.: 04/04/2026"],
    minimal: [null, "FACTURE · 05/03/2026", "ÉCH. 04/04/2026"],
    cachet: ["Facture N°", "05/03/2026", "Éch.: 04/04/2026"],
  };

  it.each(ALL)("%s: label, number, issue and due dates", (design) => {
    const doc = page(design);
    expect([textOf(doc, ".inv-label"), textOf(doc, ".inv-date"), textOf(doc, ".inv-due")]).toEqual(expected[design]);
    expect(textOf(doc, ".inv-number")).toBe("FAC-2026-0042");
  });

  it.each(ALL)("%s: no due-date line without a due date", (design) => {
    expect(textOf(page(design, { invoice: { dueDate: undefined } }), ".inv-due")).toBeNull();
    expect(textOf(page(design, { invoice: { dueDate: "" } }), ".inv-due")).toBeNull();
  });

  it("shows an issue date that names no date as stored (upper-cased in Pro Minimal)", () => {
    expect(textOf(page("classic", { invoice: { issueDate: "bientôt <b>" } }), ".inv-date")).toBe("Date: bientôt <b>");
    expect(textOf(page("minimal", { invoice: { issueDate: "bientôt <b>" } }), ".inv-date")).toBe(
      "FACTURE · BIENTÔT <B>",
    );
  });
});

describe("client block", () => {
  const labels: Record<Design, string> = {
    classic: "Facturer à",
    vintage: "Destinataire",
    minimal: "Facturé à",
    cachet: "Facturer à",
  };

  it.each(ALL)("%s: label, name, address, city, phone", (design) => {
    const doc = page(design);
    expect(textOf(doc, ".client-label")).toBe(labels[design]);
    expect(textOf(doc, ".client-name")).toBe("Atelier Bennani");
    expect(textOf(doc, ".client-address")).toBe("12 rue des Potiers");
    expect(texts(doc, ".client-line")).toEqual(design === "minimal" ? ["0612345678"] : ["Fès", "0612345678"]);
  });

  it.each(ALL)(
    "%s: an empty name keeps its line; empty details are left out; a city equal to the address shows once",
    (design) => {
      const empty = page(design, { client: { fullName: "", address: "", city: "", phone: "" } });
      expect(textOf(empty, ".client-label")).toBe(labels[design]);
      expect(textOf(empty, ".client-name")).toBe("");
      expect(textOf(empty, ".client-address")).toBeNull();
      expect(texts(empty, ".client-line")).toEqual([]);
      const same = page(design, { client: { address: "Fès", city: "Fès", phone: "" } });
      expect(textOf(same, ".client-address")).toBe("Fès");
      expect(texts(same, ".client-line")).toEqual([]);
    },
  );
});

describe("lines, total, payment and notes", () => {
  const heads: Record<Design, string[]> = {
    classic: ["#", "Désignation", "Montant (MAD)"],
    vintage: ["#", "Désignation", "Montant (MAD)"],
    minimal: ["\u00a0", "Désignation", "Montant"],
    cachet: ["#", "Désignation", "Montant (MAD)"],
  };

  it.each(ALL)("%s: one row per line in stored order, with position, description and amount", (design) => {
    const doc = page(design);
    expect(texts(doc, ".lines th")).toEqual(heads[design]);
    const rows = [...doc.querySelectorAll(".lines tbody tr")].map((row) =>
      [...row.querySelectorAll("td")].map((cell) => cell.textContent),
    );
    expect(rows).toEqual([
      ["1", "Prestation 1Qte: 2 h · sur site", "200,00 MAD"],
      ["2", "Prestation 2", "101,00 MAD"],
      ["3", "Prestation 3", "102,00 MAD"],
    ]);
    expect(textOf(doc, ".total-label")).toBe("Total");
    expect(textOf(doc, ".total-amount")).toBe("403,00 MAD");
  });

  it.each(ALL)("%s: no lines leaves the header row and the stored total", (design) => {
    const doc = page(design, { invoice: { lineItems: [], total: 12.5 } });
    expect(doc.querySelectorAll(".lines thead tr")).toHaveLength(1);
    expect(doc.querySelectorAll(".lines tbody tr")).toHaveLength(0);
    expect(textOf(doc, ".total-amount")).toBe("12,50 MAD");
  });

  it("bills a quantity that is no number above 0 as 1, in the amount and the detail alike", () => {
    const doc = page("classic", {
      invoice: { lineItems: [{ id: "l", description: "Pose", priceExpression: "50", price: 50, qty: -2, unit: "h" }] },
    });
    expect(texts(doc, ".lines tbody td")).toEqual(["1", "PoseQte: 1 h", "50,00 MAD"]);
  });

  it.each([
    ["classic", "Payé: 100,00 MAD \u00a0·\u00a0 Reste: 303,00 MAD", true],
    ["vintage", "Payé: 100,00 MAD \u00a0·\u00a0 Reste: 303,00 MAD", true],
    ["minimal", "Payé: 100,00 MAD · Reste: 303,00 MAD", false],
    ["cachet", "Payé: 100,00 MAD \u00a0·\u00a0 Reste: 303,00 MAD", true],
  ] as const)("%s: the payment line", (design, line, bold) => {
    const doc = page(design, { invoice: { paidAmount: 100, remainingAmount: 303 } });
    expect(textOf(doc, ".payment")).toBe(line);
    expect(textOf(doc, ".payment strong")).toBe(bold ? "303,00 MAD" : null);
    expect(textOf(page(design, { invoice: { paidAmount: 0, remainingAmount: 403 } }), ".payment")).toBeNull();
    expect(textOf(page(design, { invoice: { paidAmount: 403, remainingAmount: 0 } }), ".payment")).toContain(
      "Reste: 0,00 MAD",
    );
  });

  it.each(ALL)("%s: notes only when there are some", (design) => {
    const doc = page(design);
    const expected = design === "classic" ? "NoteMerci de régler par virement." : "Merci de régler par virement.";
    expect(textOf(doc, ".notes")).toBe(expected);
    expect(textOf(page(design, { invoice: { notes: "" } }), ".notes")).toBeNull();
    expect(textOf(page(design, { invoice: { notes: undefined } }), ".notes")).toBeNull();
  });
});

describe("footer, stamp and watermark", () => {
  const footers: Record<Design, [string, string]> = {
    classic: ["Paiement à réception de facture. Merci pour votre confiance.", "Édité le 05/03/2026"],
    vintage: ["Merci pour votre fidélité.", "05/03/2026"],
    minimal: ["Paiement à réception. Merci.", "05/03/2026"],
    cachet: ["Paiement à réception. Baraka Laho Fik.", "Édité le 05/03/2026"],
  };

  it.each(ALL)("%s: the footer note, the design's own text when emptied, white space kept", (design) => {
    expect(texts(page(design, { settings: { footerNote: "Merci !" } }), ".footer span")).toEqual([
      "Merci !",
      footers[design][1],
    ]);
    expect(texts(page(design, { settings: { footerNote: "" } }), ".footer span")).toEqual(footers[design]);
    expect(texts(page(design, { settings: { footerNote: "   " } }), ".footer span")[0]).toBe("   ");
  });

  const marks: [Partial<Settings>, Record<Design, [boolean, boolean]>][] = [
    [
      { tamponStyle: true, watermark: "PAYÉ" },
      {
        classic: [true, true],
        vintage: [false, false],
        minimal: [false, false],
        cachet: [true, false],
      },
    ],
    [
      { tamponStyle: "false" as unknown as boolean, watermark: "   " },
      {
        classic: [false, false],
        vintage: [false, false],
        minimal: [false, false],
        cachet: [false, false],
      },
    ],
    [
      { tamponStyle: false, watermark: "" },
      {
        classic: [false, false],
        vintage: [false, false],
        minimal: [false, false],
        cachet: [false, false],
      },
    ],
  ];

  it.each(marks)("%j: [stamp, watermark]", (settings, expected) => {
    for (const design of ALL) {
      const doc = page(design, { settings });
      expect([design, doc.querySelector(".stamp") !== null, doc.querySelector(".watermark") !== null]).toEqual([
        design,
        ...expected[design],
      ]);
    }
  });

  it("draws the watermark as stored before all content, and the stamp last", () => {
    const classic = page("classic", { settings: { tamponStyle: true, watermark: "  PAYÉ  " } });
    const sheet = classic.querySelector(".page")!;
    expect(sheet.firstElementChild?.className).toBe("watermark");
    expect(sheet.firstElementChild?.textContent).toBe("  PAYÉ  ");
    expect(sheet.lastElementChild?.className).toBe("stamp");
    expect(sheet.lastElementChild?.textContent).toBe("TAMPON");
    const cachet = page("cachet", { settings: { tamponStyle: true } }).querySelector(".page")!;
    expect(cachet.lastElementChild?.className).toBe("stamp");
  });
});

describe("robustness", () => {
  it.each(ALL)("%s: the same page in French and in darija", (design) => {
    const render = designs[design];
    const fr = render(printInvoiceFixture(), printClient(), printSettings({ language: "fr" }), PRINT_DAY);
    const darija = render(printInvoiceFixture(), printClient(), printSettings({ language: "darija" }), PRINT_DAY);
    expect(darija).toBe(fr);
  });

  it.each(ALL)("%s: texts stored as null or numbers print as text", (design) => {
    const doc = page(design, {
      invoice: {
        invoiceNumber: 42 as unknown as string,
        notes: null as unknown as string,
        dueDate: null as unknown as string,
      },
      client: {
        fullName: null as unknown as string,
        phone: 612345678 as unknown as string,
        city: null as unknown as string,
      },
      settings: {
        businessName: null as unknown as string,
        footerNote: null as unknown as string,
        watermark: null as unknown as string,
      },
    });
    expect(textOf(doc, ".inv-number")).toBe("42");
    expect(textOf(doc, ".biz-name")).toBe("Quorix Telu");
    expect(textOf(doc, ".client-name")).toBe("");
    expect(texts(doc, ".client-line")).toEqual(["612345678"]);
    expect(textOf(doc, ".notes")).toBeNull();
    expect(textOf(doc, ".inv-due")).toBeNull();
  });

  it("the registry renders with each design's own builder", () => {
    const invoice = printInvoiceFixture();
    expect(getPrintTemplate("cachet-marocain").render(invoice, printClient(), printSettings())).toContain(
      'class="header-band"',
    );
    expect(getPrintTemplate("vintage-atelier").render(invoice, printClient(), printSettings())).toContain(
      'class="banner"',
    );
  });
});
