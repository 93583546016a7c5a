// Escape-by-default markup: a value enters a page escaped unless it is already markup.

/** Markup that this module built or that was written as a fixed text in the source. */
export class Html {
  constructor(readonly text: string) {}
  toString(): string {
    return this.text;
  }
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
  if (value instanceof Html) return value.text;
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
  return new Html(text);
}

/**
 * Fixed text of this source (a design's style sheet) taken as markup. Never for document or
 * settings texts: those go through `html`.
 */
export function fixedMarkup(text: string): Html {
  return new Html(text);
}
