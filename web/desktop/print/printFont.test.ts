// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { renderClassicPro } from "./designs/classicPro";
import { renderVintageAtelier } from "./designs/vintageAtelier";
import { cssFamilyList, PRINT_FONT_FAMILY, printedCharacters, printFontRules, visibleText } from "./printFont";
import { PRINT_DAY, printClient, printInvoiceFixture, printSettings } from "./testSupport";

describe("the characters a page prints", () => {
  it("are its text without tags, with references decoded, each once in code point order", () => {
    expect(visibleText('<div class="a">Fès &amp; Cie&nbsp;&mdash;&#039;x&#x41;</div>')).toBe(
      "Fès & Cie\u00a0\u2014'xA",
    );
    expect(printedCharacters("<b>ba</b>&lt;a&gt;")).toBe("<>ABab");
  });

  it("hold the capitals that upper-casing styles print, and drop what prints nothing", () => {
    expect(printedCharacters("Facturé à\n\u0007")).toBe(" ACFRTUacrtu\u00c0\u00c9\u00e0\u00e9");
    expect(printedCharacters("stra\u00dfe")).toContain("S"); // ß upper-cases to SS
    expect(printedCharacters("a\ud800b")).toBe("ABab"); // half of a broken pair
  });
});

describe("the print font's rules", () => {
  it("ask for the design's families, one face per weight band and style, with the page's characters", () => {
    const rules = printFontRules(["Segoe UI", "sans-serif"], "Aé");
    const faces = [...rules.matchAll(/@font-face\{([^}]*)\}/g)].map((match) => match[1]);
    expect(faces).toHaveLength(6);
    expect(faces[5]).toBe(
      `font-family:"${PRINT_FONT_FAMILY}";` +
        'src:url("/print-fonts/face?family=Segoe%20UI&family=sans-serif&text=A%C3%A9&weight=700&style=italic");' +
        "font-weight:550 1000;font-style:italic;font-display:swap;",
    );
    expect(faces.map((face) => /font-weight:([^;]+);font-style:(\w+)/.exec(face!)!.slice(1).join(" "))).toEqual([
      "1 349 normal",
      "1 349 italic",
      "350 549 normal",
      "350 549 italic",
      "550 1000 normal",
      "550 1000 italic",
    ]);
  });

  it("carry a document's text only percent-encoded, so it cannot break out of the style sheet", () => {
    const name = `x");}</style><script>alert(1)</script>\\`;
    const text = renderClassicPro(printInvoiceFixture(), printClient({ fullName: name }), printSettings(), PRINT_DAY);
    const doc = new DOMParser().parseFromString(text, "text/html");
    expect(doc.querySelectorAll("style")).toHaveLength(1);
    expect(doc.querySelectorAll("script")).toHaveLength(0);
    const style = doc.querySelector("style")!.textContent!;
    const urls = [...style.matchAll(/url\("([^"]*)"\)/g)].map((match) => match[1]!);
    expect(urls).toHaveLength(6);
    for (const url of urls) expect(url).toMatch(/^\/print-fonts\/face\?[A-Za-z0-9%&=._~!*'()-]+$/);
    expect(decodeURIComponent(/text=([^&]*)/.exec(urls[0]!)![1]!)).toContain("<");
  });
});

describe("the page's families", () => {
  it("put the print font before the design's own, quoting the names that need it", () => {
    expect(cssFamilyList(["Georgia", "Times New Roman", "serif"])).toBe("Georgia,'Times New Roman',serif");
    const page = renderVintageAtelier(printInvoiceFixture(), printClient(), printSettings(), PRINT_DAY);
    expect(page).toContain(
      `body{background:#C4A882;font-family:"${PRINT_FONT_FAMILY}",Georgia,'Times New Roman',serif;`,
    );
  });
});
