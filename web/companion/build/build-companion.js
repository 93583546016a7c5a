// Builds what the LAN server serves to phones into one folder, which the server's build then
// embeds: the companion page (page.html with page.css and the script bundled from src/main.js
// inlined), checked to be plain ASCII.
// Usage: node companion/build/build-companion.js <output dir>
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { assemblePage, PageCheckError } from "./assemble-page.js";
import { bundleScript } from "./bundle-script.js";

const companionDir = fileURLToPath(new URL("..", import.meta.url));
const outDir = process.argv[2];
if (!outDir) {
  console.error("usage: build-companion.js <output dir>");
  process.exit(2);
}

const read = (name) => readFileSync(join(companionDir, name), "utf8");

try {
  const page = assemblePage({ html: read("page.html"), css: read("page.css").trimEnd(), script: await bundleScript(join(companionDir, "src/main.js")) });
  mkdirSync(outDir, { recursive: true });
  writeFileSync(join(outDir, "index.html"), page);
  console.log(`companion page: ${Buffer.byteLength(page)} bytes`);
} catch (error) {
  const reason = error instanceof PageCheckError ? error.message : error.stack || String(error);
  console.error(`companion page build failed: ${reason}`);
  process.exit(1);
}
