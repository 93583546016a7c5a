// Turns the companion's build output into a C++ source that holds each file's bytes, as
// served. Usage: node generate_companion_files.mjs <companion dist dir> <output .cpp>
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";

const [distDir, outFile] = process.argv.slice(2);
if (!distDir || !outFile) {
  console.error("usage: generate_companion_files.mjs <companion dist dir> <output .cpp>");
  process.exit(2);
}

// Member of CompanionFiles (companion_files.hpp) -> file in the build output, in the
// members' declaration order.
const FILES = [
  ["page", "index.html"],
  ["manifest", "manifest.webmanifest"],
  ["service_worker", "sw.js"],
  ["favicon", "favicon.svg"],
  ["icon_32", "icons/32.png"],
  ["icon_128", "icons/128.png"],
  ["icon_256", "icons/256.png"],
  ["icon_512", "icons/512.png"],
  ["lan_status_template", "lan-status.html"],
];

const byteList = (bytes) => {
  const rows = [];
  for (let i = 0; i < bytes.length; i += 24) {
    rows.push(Array.from(bytes.subarray(i, i + 24), (b) => `0x${b.toString(16).padStart(2, "0")}`).join(","));
  }
  return rows.join(",\n");
};

const out = ["// Generated from the companion's build output; do not edit.", '#include "lan/api/companion_files.hpp"', ""];
out.push("namespace quorix_telu {", "namespace {", "");
for (const [member, file] of FILES) {
  const bytes = readFileSync(join(distDir, file));
  // One byte more, never read, so that an empty file still makes a valid array.
  out.push(`const unsigned char ${member}_bytes[] = {\n${byteList(bytes)}${bytes.length ? "," : ""}0x00\n};`);
  out.push(`constexpr std::size_t ${member}_size = ${bytes.length};`);
}
out.push("", "std::string_view view(const unsigned char* bytes, std::size_t size) {");
out.push("  return {reinterpret_cast<const char*>(bytes), size};", "}", "", "}  // namespace", "");
out.push("const CompanionFiles& companion_files() {", "  static const CompanionFiles files{");
for (const [member] of FILES) out.push(`      .${member} = view(${member}_bytes, ${member}_size),`);
out.push("  };", "  return files;", "}", "", "}  // namespace quorix_telu", "");

mkdirSync(dirname(outFile), { recursive: true });
writeFileSync(outFile, out.join("\n"));
