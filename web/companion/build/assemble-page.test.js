import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { assemblePage } from "./assemble-page.js";
import { bundleScript } from "./bundle-script.js";

const html =
  "<html><head><style>\n/*@COMPANION_STYLE@*/\n</style></head>\n<body><script>\n/*@COMPANION_SCRIPT@*/\n</script></body></html>";

describe("assemblePage", () => {
  it("puts the style and the script in place, keeping $ patterns as written", () => {
    const script = 'x.replace(/a/g, "$&$1$$");s.split("$\'")';
    const page = assemblePage({ html, css: "p{color:red}", script });
    expect(page).toBe(
      `<html><head><style>\np{color:red}\n</style></head>\n<body><script>\n${script}\n</script></body></html>`,
    );
  });

  it.each([
    [
      "a non-ASCII character in the markup",
      { html: html.replace("<body>", "<body>R\u00e9glages") },
      /page\.html: U\+00E9 at line 4, column 8/,
    ],
    ["a carriage return", { css: "p{}\r\n" }, /page\.css: U\+000D at line 1, column 4/],
    ["a control character in the script", { script: "a\u0001" }, /bundled script: U\+0001/],
    [
      "a closing script tag in the script",
      { script: 'let t="</SCRIPT>"' },
      /bundled script: "<\/SCRIPT" at line 1, column 8/,
    ],
    ["a closing style tag in the style", { css: "/* </style> */" }, /page\.css: "<\/style"/],
    [
      "a missing placeholder",
      { html: html.replace("/*@COMPANION_SCRIPT@*/", "") },
      /placeholder \/\*@COMPANION_SCRIPT@\*\/ is missing/,
    ],
    [
      "a repeated placeholder",
      { html: html + "<style>/*@COMPANION_STYLE@*/</style>" },
      /COMPANION_STYLE@\*\/ appears more than once/,
    ],
    [
      "a placeholder outside its element",
      { html: html.replace("<style>\n/*@COMPANION_STYLE@*/\n</style>", "/*@COMPANION_STYLE@*/") },
      /must stand inside a <style> element/,
    ],
    [
      "an unknown placeholder left over",
      { html: html.replace("<body>", "<body>/*@COMPANION_TITLE@*/") },
      /placeholder \/\*@COMPANION_TITLE@\*\/ left at line 4/,
    ],
    ["a placeholder inside the script", { script: "/*@COMPANION_STYLE@*/" }, /bundled script: holds the placeholder/],
  ])("refuses %s", (_, change, message) => {
    expect(() => assemblePage({ html, css: "p{}", script: "go()", ...change })).toThrow(message);
  });
});

describe("bundleScript", () => {
  const dir = mkdtempSync(join(tmpdir(), "qt-companion-bundle-"));
  afterAll(() => rmSync(dir, { recursive: true, force: true }));

  it("gives one ASCII classic script from ES modules, with no closing script tag", async () => {
    writeFileSync(
      join(dir, "text.js"),
      'export const closing = "</script>";\nexport const accent = "R\\u00e9glages \\u{1F600}";\n',
    );
    writeFileSync(
      join(dir, "main.js"),
      'import { accent, closing } from "./text.js";\ndocument.title = accent + closing;\n',
    );
    const { code: script, inputs } = await bundleScript(join(dir, "main.js"));
    expect(inputs.sort()).toEqual([join(dir, "main.js"), join(dir, "text.js")]);
    expect(script).not.toMatch(/[^\x20-\x7e\n\t]/);
    expect(script).not.toMatch(/<\/script/i);
    expect(script).not.toMatch(/\bimport\b|\bexport\b|\beval\b/);
    const document = {};
    new Function("document", script)(document);
    expect(document.title).toBe("R\u00e9glages \u{1F600}</script>");
  });

  it("inlines a module imported on demand", async () => {
    writeFileSync(join(dir, "later.js"), "export const word = 'plus tard';\n");
    writeFileSync(join(dir, "lazy.js"), 'import("./later.js").then((m) => (globalThis.seen = m.word));\n');
    const { code: script } = await bundleScript(join(dir, "lazy.js"));
    const scope = {};
    new Function("globalThis", script)(scope);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(scope.seen).toBe("plus tard");
  });
});
