// Escape-by-default markup: a value enters a page escaped unless it is already markup.

// Only this module holds the key, so only `html` and `fixedMarkup` can make markup.
const MAKER: unique symbol = Symbol("Html maker");

/**
 * Markup that this module built or that was written as a fixed text in the source. Its private
 * field makes the type nominal: an object of the same shape is not `Html`.
 */
export class Html {
  readonly #text: string;
  constructor(maker: typeof MAKER, text: string) {
    if (maker !== MAKER) throw new TypeError("Html is made only by html`` or fixedMarkup");
    this.#text = text;
  }
  get text(): string {
    return this.#text;
  }
  toString(): string {
    return this.#text;
  }
  // The private field is the brand: neither a copy of the shape nor `Object.create` has it.
  static holds(value: unknown): value is Html {
    return typeof value === "object" && value !== null && #text in value;
  }
}

/** Whether a value is markup this module made (not merely something shaped like it). */
export function isHtml(value: unknown): value is Html {
  return Html.holds(value);
}

export type HtmlValue = Html | string | number | null | undefined | false | readonly HtmlValue[];

/** Makes a text safe as element content and inside a double-quoted attribute. */
export function escapeHtmlText(text: string): string {
  return String(text)
    .replaceAll("&", "&amp;")
    .replaceAll("<", "&lt;")
    .replaceAll(">", "&gt;")
    .replaceAll('"', "&quot;")
    .replaceAll("'", "&#039;");
}

function render(value: HtmlValue): string {
  if (isHtml(value)) return value.text;
  if (Array.isArray(value)) return value.map(render).join("");
  if (value === null || value === undefined || value === false) return "";
  return escapeHtmlText(String(value));
}

/**
 * The template's own text goes in as written; every interpolated value is escaped unless it is
 * `Html`. Null, undefined and false render nothing, so `${cond && html`...`}` reads naturally.
 */
export function html(strings: TemplateStringsArray, ...values: HtmlValue[]): Html {
  let text = strings[0] ?? "";
  for (let i = 0; i < values.length; i += 1) text += render(values[i] as HtmlValue) + (strings[i + 1] ?? "");
  return new Html(MAKER, text);
}

/**
 * Fixed text of this source (a design's style sheet) taken as markup. Never for document or
 * settings texts: those go through `html`.
 */
export function fixedMarkup(text: string): Html {
  return new Html(MAKER, text);
}
