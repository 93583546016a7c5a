// Builds what the LAN server serves to phones into one folder, which the server's build then
// embeds: the companion page (page.html with page.css and the script bundled from src/main.js
// inlined), the manifest, the service worker and the favicon, all checked to be plain ASCII,
// the committed PNG icons, and the template of the server-rendered test page ("/companion").
// Usage: node companion/build/build-companion.js <output dir> [<depfile> <target>]
// With a depfile, writes there (Makefile syntax) every module the script was bundled from, as
// prerequisites of <target>, so that the build runs again when a shared desktop module changes.
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { assemblePage, checkAscii, PageCheckError } from "./assemble-page.js";
import { bundleScript } from "./bundle-script.js";

const companionDir = fileURLToPath(new URL("..", import.meta.url));
const [outDir, depfile, depTarget] = process.argv.slice(2);
if (!outDir || (depfile && !depTarget)) {
  console.error("usage: build-companion.js <output dir> [<depfile> <target>]");
  process.exit(2);
}

const makeEscaped = (path) => path.replace(/([ #])/g, "\\$1");

const read = (name) => readFileSync(join(companionDir, name), "utf8");

try {
  const script = await bundleScript(join(companionDir, "src/main.js"));
  const page = assemblePage({ html: read("page.html"), css: read("page.css").trimEnd(), script: script.code });
  mkdirSync(join(outDir, "icons"), { recursive: true });
  writeFileSync(join(outDir, "index.html"), page);
  console.log(`companion page: ${Buffer.byteLength(page)} bytes`);

  for (const name of ["manifest.webmanifest", "sw.js", "favicon.svg"]) {
    const text = read(name);
    checkAscii(text, name);
    if (name.endsWith(".webmanifest")) JSON.parse(text);
    writeFileSync(join(outDir, name), text);
  }
  // The server fills in the test page's slots; its French texts keep their accents.
  writeFileSync(join(outDir, "lan-status.html"), read("lan-status.html"));
  for (const size of [32, 128, 256, 512]) {
    copyFileSync(join(companionDir, `icons/${size}.png`), join(outDir, `icons/${size}.png`));
  }
  if (depfile) writeFileSync(depfile, `${makeEscaped(depTarget)}: ${script.inputs.map(makeEscaped).join(" \\\n  ")}\n`);
} catch (error) {
  const reason = error instanceof PageCheckError ? error.message : error.stack || String(error);
  console.error(`companion build failed: ${reason}`);
  process.exit(1);
}
