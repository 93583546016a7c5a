// Writes the page the start-up anchor (host/shell/bench/startup_anchor.c) loads: the stored
// document inline as JSON, read and drawn as the first list of invoices with plain DOM, then
// "document painted <ms> ms after process start" logged on the frame after, as the window does.
// The JSON is the text of a hidden element, not of a script element: WebKit's parser grows a
// script's text by copying it whole for each part it reads, which takes minutes for a document of
// many MB, where an element's text comes in parts of 64 K characters.
// Usage: node startup-anchor-page.mjs <document.json> <page.html>
import { readFileSync, writeFileSync } from "node:fs";

const [documentPath, pagePath] = process.argv.slice(2);
if (!documentPath || !pagePath) {
  console.error("usage: startup-anchor-page.mjs <document.json> <page.html>");
  process.exit(2);
}
// The text as HTML writes it: "&" and "<" as references, so no text of the document is markup.
const inlineJson = readFileSync(documentPath, "utf8").replaceAll("&", "&amp;").replaceAll("<", "&lt;");

const script = `
const started = Number(new URLSearchParams(location.search).get("start"));
const document_ = JSON.parse(document.getElementById("document").textContent);
const clients = new Map(document_.clients.map((client) => [client.id, client]));
const list = document.getElementById("list");
for (const invoice of document_.invoices.slice(0, 30)) {
  const total = invoice.lineItems.reduce((sum, line) => sum + line.price * line.qty, 0);
  const row = document.createElement("div");
  row.className = "row";
  for (const text of [invoice.invoiceNumber, clients.get(invoice.clientId)?.fullName ?? "Client introuvable",
    invoice.issueDate, total.toFixed(2) + " MAD"]) {
    const cell = document.createElement("span");
    cell.textContent = text;
    row.append(cell);
  }
  list.append(row);
}
requestAnimationFrame(() => setTimeout(() => console.info("startup-anchor: document painted " +
  Math.round(Date.now() - started) + " ms after process start (" + document_.invoices.length + " invoices)"), 0));
`;

writeFileSync(
  pagePath,
  `<!doctype html>
<html lang="fr"><head><meta charset="UTF-8"><title>Quorix Telu</title>
<style>
body { margin: 0; padding: 28px 52px; background: #c4a882; color: #1a1807; font: 14px/1.5 sans-serif; }
#list { background: #fff; }
.row { display: grid; grid-template-columns: 160px 1fr 120px 140px; border-bottom: 1px solid #e0d8cc; }
.row span { padding: 12px 16px; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
</style></head>
<body><h1>Factures</h1><div id="list"></div>
<div id="document" hidden>${inlineJson}</div>
<script>${script}</script>
</body></html>
`,
);
