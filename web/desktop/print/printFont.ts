// The printed page's own font. WebKit's PDF writer embeds every installed face it draws with
// whole (700 KB for a DejaVu face), once for each band of text colour. The page therefore asks the
// window for the faces of its design's families cut down to the characters it prints
// ("/print-fonts/face", served by the desktop shell), and lists that font first. Where the
// window offers no such face (a browser, a family that would be synthesized), the request fails
// and the design's own families draw the text as before.

export const PRINT_FONT_FAMILY = "Quorix Telu Print";
export const PRINT_FONT_PATH = "/print-fonts/face";

const NAMED_ENTITIES: Record<string, string> = {
  amp: "&",
  lt: "<",
  gt: ">",
  quot: '"',
  apos: "'",
  nbsp: "\u00a0",
  mdash: "\u2014",
};

/** The text a page's markup shows: tags left out, character references decoded. */
export function visibleText(markup: string): string {
  return markup.replace(/<[^>]*>/g, "").replace(/&(#x[0-9a-f]+|#[0-9]+|[a-z]+);/gi, (reference, name: string) => {
    if (name[0] !== "#") return NAMED_ENTITIES[name.toLowerCase()] ?? reference;
    const code = name[1] === "x" || name[1] === "X" ? parseInt(name.slice(2), 16) : parseInt(name.slice(1), 10);
    return code <= 0x10ffff ? String.fromCodePoint(code) : reference;
  });
}

/**
 * Every character the page prints, once each, in code point order: the text of its markup and
 * its capitals (labels are upper-cased by their style). Control characters and halves of a broken
 * surrogate pair print nothing.
 */
export function printedCharacters(markup: string): string {
  const text = visibleText(markup);
  const prints = (c: string) => c >= " " && c !== "\u007f" && !(c >= "\ud800" && c <= "\udfff"); // no lone surrogate
  const characters = new Set([...text, ...text.toUpperCase()].filter(prints));
  return [...characters].sort((a, b) => a.codePointAt(0)! - b.codePointAt(0)!).join("");
}

/** A family list as CSS writes it: names other than plain words quoted. */
export function cssFamilyList(families: readonly string[]): string {
  return families.map((family) => (/^[A-Za-z-]+$/.test(family) ? family : `'${family}'`)).join(",");
}

// One face for each band of weights the designs use (light numbers, text, bold), in both styles.
const FACES = [
  { weights: "1 349", weight: 200 },
  { weights: "350 549", weight: 400 },
  { weights: "550 1000", weight: 700 },
].flatMap((face) => [
  { ...face, style: "normal" },
  { ...face, style: "italic" },
]);

/**
 * The @font-face rules of the print font for a design's families and the page's characters.
 * Every value is percent-encoded into the address, so nothing from the document reaches the
 * style sheet as CSS. Until a face has loaded, the design's families draw its text: a print
 * started meanwhile never shows blank text.
 */
export function printFontRules(families: readonly string[], characters: string): string {
  const common =
    families.map((family) => `family=${encodeURIComponent(family)}`).join("&") +
    `&text=${encodeURIComponent(characters)}`;
  return FACES.map(
    ({ weights, weight, style }) =>
      `@font-face{font-family:"${PRINT_FONT_FAMILY}";` +
      `src:url("${PRINT_FONT_PATH}?${common}&weight=${weight}&style=${style}");` +
      `font-weight:${weights};font-style:${style};font-display:swap;}`,
  ).join("");
}
