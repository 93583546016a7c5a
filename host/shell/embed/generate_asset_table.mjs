// Turns the front end's build output into a C++ table: every file Brotli-compressed, keyed by
// its path through a perfect hash, with the SHA-256 hash sources of the scripts for the page
// policy. Usage: node generate_asset_table.mjs <dist dir> <output .cpp>
import { createHash } from "node:crypto";
import { mkdirSync, readFileSync, readdirSync, statSync, writeFileSync } from "node:fs";
import { dirname, join, relative, sep } from "node:path";
import { brotliCompressSync, constants } from "node:zlib";

const [distDir, outFile] = process.argv.slice(2);
if (!distDir || !outFile) {
  console.error("usage: generate_asset_table.mjs <dist dir> <output .cpp>");
  process.exit(2);
}

function listFiles(dir) {
  return readdirSync(dir).flatMap((name) => {
    const full = join(dir, name);
    return statSync(full).isDirectory() ? listFiles(full) : [full];
  });
}

const hashSource = (bytes) => `'sha256-${createHash("sha256").update(bytes).digest("base64")}'`;

// Inline scripts of a page (a script element without src) need their own hash in its policy.
function inlineScriptHashes(html) {
  const found = [];
  for (const match of html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/gi)) {
    if (!/\bsrc\s*=/i.test(match[1])) found.push(hashSource(Buffer.from(match[2], "utf8")));
  }
  return found;
}

// Must match fnv1a_seeded in embedded_assets.cpp.
function fnv1a(seed, key) {
  let h = seed >>> 0;
  for (const byte of Buffer.from(key, "utf8")) {
    h = Math.imul(h ^ byte, 16777619) >>> 0;
  }
  // The final mix that spreads every bit into the low bits the slot is taken from.
  h = (h ^ (h >>> 16)) >>> 0;
  h = Math.imul(h, 0x85ebca6b) >>> 0;
  h = (h ^ (h >>> 13)) >>> 0;
  h = Math.imul(h, 0xc2b2ae35) >>> 0;
  return (h ^ (h >>> 16)) >>> 0;
}

const files = listFiles(distDir)
  .sort()
  .map((full) => {
    const raw = readFileSync(full);
    const key = "/" + relative(distDir, full).split(sep).join("/");
    const compressed = brotliCompressSync(raw, {
      params: {
        [constants.BROTLI_PARAM_QUALITY]: 11,
        [constants.BROTLI_PARAM_SIZE_HINT]: raw.length,
      },
    });
    const isPage = key.endsWith(".html");
    return {
      key,
      raw,
      compressed,
      inlineHashes: isPage ? inlineScriptHashes(raw.toString("utf8")) : [],
      isScript: key.endsWith(".js") || key.endsWith(".mjs"),
    };
  });

if (!files.some((f) => f.key === "/index.html")) {
  console.error(`generate_asset_table: ${distDir} holds no index.html`);
  process.exit(1);
}

let slotCount = 1;
while (slotCount < files.length * 2) slotCount *= 2;
let seed = 2166136261;
for (let tries = 0; ; tries++) {
  const used = new Set(files.map((f) => fnv1a(seed, f.key) & (slotCount - 1)));
  if (used.size === files.length) break;
  if (tries === 1_000_000) {
    console.error("generate_asset_table: no seed places every file in its own slot");
    process.exit(1);
  }
  seed = (seed + 1) >>> 0;
}

const cString = (text) => JSON.stringify(text); // keys and hashes are ASCII
const byteList = (bytes) => {
  const parts = [];
  for (let i = 0; i < bytes.length; i += 24) {
    parts.push(Array.from(bytes.subarray(i, i + 24), (b) => `0x${b.toString(16).padStart(2, "0")}`).join(","));
  }
  return parts.join(",\n");
};

const out = [];
out.push("// Generated from the front end's build output; do not edit.");
out.push('#include "shell/assets/embedded_assets.hpp"', "", "namespace quorix_telu {", "namespace {", "");
files.forEach((f, i) => {
  out.push(`const unsigned char file_${i}[] = {\n${byteList(f.compressed)}\n};`);
  if (f.inlineHashes.length) {
    out.push(`constexpr std::string_view inline_hashes_${i}[] = {${f.inlineHashes.map(cString).join(", ")}};`);
  }
});
const slots = new Array(slotCount).fill(null);
files.forEach((f, i) => (slots[fnv1a(seed, f.key) & (slotCount - 1)] = i));
out.push("", "const EmbeddedFile slots[] = {");
for (const index of slots) {
  if (index === null) {
    out.push("    {},");
  } else {
    const f = files[index];
    const hashes = f.inlineHashes.length ? `std::span(inline_hashes_${index}, ${f.inlineHashes.length})` : "{}";
    out.push(`    {${cString(f.key)}, std::span(file_${index}, sizeof file_${index}), ${f.raw.length}, ${hashes}},`);
  }
}
out.push("};");
const scriptHashes = files.filter((f) => f.isScript).map((f) => hashSource(f.raw));
out.push(`constexpr std::string_view script_hashes[] = {${scriptHashes.map(cString).join(", ")}${scriptHashes.length ? "" : '""'}};`);
out.push("", "}  // namespace", "");
out.push("const AssetTable& embedded_assets() {");
out.push(`  static const AssetTable table{slots, ${seed}u, std::span(script_hashes, ${scriptHashes.length})};`);
out.push("  return table;", "}", "", "}  // namespace quorix_telu", "");

mkdirSync(dirname(outFile), { recursive: true });
writeFileSync(outFile, out.join("\n"));
const rawTotal = files.reduce((n, f) => n + f.raw.length, 0);
const packedTotal = files.reduce((n, f) => n + f.compressed.length, 0);
console.log(`generate_asset_table: ${files.length} files, ${rawTotal} bytes raw, ${packedTotal} bytes Brotli`);
for (const f of files) console.log(`  ${f.key}: ${f.raw.length} -> ${f.compressed.length}`);
