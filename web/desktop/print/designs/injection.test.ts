// @vitest-environment jsdom
// Hostile text in every printed field of every design: the parsed page holds only the design's
// own elements, and each field shows exactly the text that was typed.
import { describe, expect, it } from "vitest";
import type { Client, Invoice, Settings } from "../../store/document/types";
import { printTemplateList } from "../registry";
import { printClient, printInvoiceFixture, printSettings } from "../testSupport";

const HOSTILE = [
  `<img src=x onerror="window.__pwned=1">`,
  `"><script>window.__pwned=1</script>`,
  "&amp; &lt;b&gt;",
  `l'atelier "quoted" </div></td></tr></table>`,
];

// Marks each field with its name so the page can be searched for the exact text of each.
function hostile(field: string, index: number): string {
  return `${field}:${HOSTILE[index % HOSTILE.length]}`;
}

function hostileDocument(): { invoice: Invoice; client: Client; settings: Settings; texts: string[] } {
  const texts: string[] = [];
  const mark = (field: string) => {
    const text = hostile(field, texts.length);
    texts.push(text);
    return text;
  };
  const invoice = printInvoiceFixture({
    invoiceNumber: mark("number"),
    issueDate: mark("issue"),
    dueDate: mark("due"),
    notes: mark("notes"),
    paidAmount: 10,
    remainingAmount: 5,
    lineItems: [
      {
        id: "l1",
        description: mark("description"),
        priceExpression: "5",
        price: 5,
        qty: 2,
        unit: mark("unit"),
        note: mark("note"),
      },
    ],
  });
  const client = printClient({
    fullName: mark("client"),
    address: mark("client-address"),
    city: mark("client-city"),
    phone: mark("client-phone"),
  });
  const settings = printSettings({
    businessName: mark("business"),
    address: mark("address"),
    city: mark("city"),
    phone: mark("phone"),
    ice: mark("ice"),
    rc: mark("rc"),
    footerNote: mark("footer"),
    watermark: mark("watermark"),
    tamponStyle: true,
  });
  return { invoice, client, settings, texts };
}

// The elements a design is built of; anything else came from a typed text.
const DESIGN_TAGS = new Set([
  "HTML",
  "HEAD",
  "META",
  "TITLE",
  "STYLE",
  "BODY",
  "DIV",
  "SPAN",
  "STRONG",
  "TABLE",
  "THEAD",
  "TBODY",
  "TR",
  "TH",
  "TD",
]);

describe.each(printTemplateList.map((entry) => [entry.label, entry] as const))("%s", (_, template) => {
  const { invoice, client, settings, texts } = hostileDocument();
  const page = template.render(invoice, client, settings);
  const doc = new DOMParser().parseFromString(page, "text/html");

  it("holds no element, attribute or script that a text brought in", () => {
    const tags = new Set([...doc.querySelectorAll("*")].map((element) => element.tagName));
    expect([...tags].filter((tag) => !DESIGN_TAGS.has(tag))).toEqual([]);
    const attributes = [...doc.querySelectorAll("*")].flatMap((element) => element.getAttributeNames());
    expect(new Set(attributes)).toEqual(new Set(["lang", "charset", "class", "style"]));
    expect(doc.querySelectorAll("style")).toHaveLength(1);
    expect(doc.head.querySelector("style")?.textContent).not.toMatch(/number:|script/);
  });

  it("shows the exact typed text of the fields every design prints", () => {
    const body = doc.body.textContent ?? "";
    expect(doc.title).toBe(texts[0]);
    const printedByAll = [
      "number",
      "due",
      "notes",
      "description",
      "unit",
      "note",
      "client",
      "client-address",
      "client-phone",
      "business",
      "phone",
      "footer",
    ];
    for (const field of printedByAll) expect(body, field).toContain(texts.find((text) => text.startsWith(`${field}:`)));
    // Escaped once where it enters the page: nothing shows an entity of its own making.
    expect(body).not.toMatch(/&amp;amp;|&lt;img|&quot;/);
  });
});
