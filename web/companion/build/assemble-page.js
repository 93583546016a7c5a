// Puts the companion's style sheet and bundled script into its page and checks the result:
// the page is served byte for byte, so it must be plain ASCII and its inline script and style
// must not end their own element early.

export const STYLE_PLACEHOLDER = "/*@COMPANION_STYLE@*/";
export const SCRIPT_PLACEHOLDER = "/*@COMPANION_SCRIPT@*/";

const PLACEHOLDER = /\/\*@[A-Z_]+@\*\//;

export class PageCheckError extends Error {}

// Where `index` lies in `text`, as "line L, column C" (both from 1).
function position(text, index) {
  const before = text.slice(0, index);
  const line = before.split("\n").length;
  const column = index - before.lastIndexOf("\n");
  return `line ${line}, column ${column}`;
}

// Every character must be printable ASCII, a newline or a tab (no carriage return either).
export function checkAscii(text, what) {
  const bad = /[^\x20-\x7e\n\t]/.exec(text);
  if (!bad) return;
  const code = bad[0].codePointAt(0);
  const shown = `U+${code.toString(16).toUpperCase().padStart(4, "0")}`;
  throw new PageCheckError(
    `${what}: ${shown} at ${position(text, bad.index)} is not printable ASCII, a newline or a tab` +
      " (write French texts without accents, other characters as \\u escapes)",
  );
}

// The one element of `tag` that holds `placeholder`: the text between its tags.
function elementHolding(html, tag, placeholder) {
  const at = html.indexOf(placeholder);
  const open = html.lastIndexOf(`<${tag}`, at);
  const close = html.indexOf(`</${tag}`, at);
  const closedBefore = html.lastIndexOf(`</${tag}`, at);
  if (open < 0 || close < 0 || closedBefore > open) {
    throw new PageCheckError(`page.html: ${placeholder} must stand inside a <${tag}> element`);
  }
}

function requireOnce(html, placeholder) {
  const first = html.indexOf(placeholder);
  if (first < 0) throw new PageCheckError(`page.html: the placeholder ${placeholder} is missing`);
  if (html.indexOf(placeholder, first + 1) >= 0) {
    throw new PageCheckError(`page.html: the placeholder ${placeholder} appears more than once`);
  }
}

// A text that would close its element early inside the page.
function checkNoClosingTag(text, tag, what) {
  const found = new RegExp(`</${tag}`, "i").exec(text);
  if (found) {
    throw new PageCheckError(
      `${what}: "${found[0]}" at ${position(text, found.index)} would end the inline <${tag}> early`,
    );
  }
}

// The assembled page, or a PageCheckError that says what is wrong and where.
export function assemblePage({ html, css, script }) {
  checkAscii(html, "page.html");
  checkAscii(css, "page.css");
  checkAscii(script, "bundled script");
  for (const [tag, placeholder] of [
    ["style", STYLE_PLACEHOLDER],
    ["script", SCRIPT_PLACEHOLDER],
  ]) {
    requireOnce(html, placeholder);
    elementHolding(html, tag, placeholder);
  }
  checkNoClosingTag(css, "style", "page.css");
  checkNoClosingTag(script, "script", "bundled script");
  for (const [text, what] of [
    [css, "page.css"],
    [script, "bundled script"],
  ]) {
    const placeholder = PLACEHOLDER.exec(text);
    if (placeholder) throw new PageCheckError(`${what}: holds the placeholder ${placeholder[0]}`);
  }

  // Sliced in, not String.replace: "$&" or "$'" in the script must stay as written.
  const put = (page, placeholder, text) => {
    const at = page.indexOf(placeholder);
    return page.slice(0, at) + text + page.slice(at + placeholder.length);
  };
  const page = put(put(html, STYLE_PLACEHOLDER, css), SCRIPT_PLACEHOLDER, script);

  const leftover = PLACEHOLDER.exec(page);
  if (leftover) {
    throw new PageCheckError(`assembled page: placeholder ${leftover[0]} left at ${position(page, leftover.index)}`);
  }
  return page;
}
