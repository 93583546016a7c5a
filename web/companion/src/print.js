// Printing from the phone: one plain page, written into a new window, that opens the print
// dialogue by itself once loaded. One fixed design, whatever the desktop's print settings.
import { fixedMarkup, html } from "../../desktop/print/html.ts";
import { buildInvoiceShareSubject, invoiceShareContext } from "./share.js";
import { toast } from "./ui.js";
import { formatDate, formatMoney, round2 } from "./values.js";
/** @import { Invoice, Line } from "./types" */

const PRINT_STYLE = [
  "@page{size:auto;margin:14mm;}",
  "body{font-family:Segoe UI,Arial,sans-serif;color:#1f1b13;margin:0;padding:14px;}",
  "h1{margin:0 0 4px;font-size:24px;}",
  "h2,h3{margin:12px 0 6px;font-size:15px;}",
  "p{margin:0 0 6px;line-height:1.35;}",
  ".muted{color:#645a4d;font-size:13px;}",
  "table{width:100%;border-collapse:collapse;margin-top:12px;}",
  "th,td{border:1px solid #d9d0c2;padding:7px;font-size:13px;text-align:left;}",
  "th{background:#f6f1e7;}",
  ".totals{margin-top:12px;padding:10px;border:1px solid #d9d0c2;background:#fbf8f2;}",
  ".totals strong{display:block;font-size:14px;margin:2px 0;}",
].join("");

const PRINT_DELAY_MS = 120;
// Built in two pieces: the companion's own inline script must not end here.
const SCRIPT_END = "</" + "script>";
const AUTO_PRINT_SCRIPT =
  '<script>window.addEventListener("load",function(){setTimeout(function(){' +
  `window.focus();window.print();},${PRINT_DELAY_MS});});${SCRIPT_END}`;

const cell = (/** @type {string} */ text) => html`<td>${text}</td>`;

/**
 * @param {Line | null} line
 * @param {number} position
 */
function lineRow(line, position) {
  /** @type {Partial<Line>} */
  const entry = line || {};
  const qty = Number(entry.qty || 1);
  const countedQty = Number.isFinite(qty) && qty > 0 ? qty : 1;
  const price = round2(Number(entry.price || 0));
  const cells = [
    String(entry.description ?? "") || "Ligne",
    String(qty),
    formatMoney(price),
    formatMoney(round2(price * countedQty)),
  ];
  return html`<tr><td>${position + 1}</td>${cells.map(cell)}</tr>`;
}

/**
 * @param {Partial<Invoice>} invoice
 * @param {string} clientName
 * @param {string} businessName
 */
export function buildInvoicePrintHtml(invoice, clientName, businessName) {
  const lines = Array.isArray(invoice.lineItems) ? invoice.lineItems : [];
  const rows = lines.length ? lines.map(lineRow) : html`<tr><td colspan="5">Aucune ligne</td></tr>`;
  const notes = String(invoice.notes ?? "").trim();
  return html`<!doctype html>
<html lang="fr">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width,initial-scale=1">
<title>${buildInvoiceShareSubject(invoice)}</title>
<style>${fixedMarkup(PRINT_STYLE)}</style>
</head>
<body>
<h1>${String(invoice.invoiceNumber ?? "") || "Facture"}</h1>
<p class="muted">${businessName}</p>
<p><strong>Client:</strong> ${clientName}</p>
<p><strong>Date:</strong> ${formatDate(invoice.issueDate)}</p>
<p><strong>Echeance:</strong> ${formatDate(invoice.dueDate)}</p>
<table><thead><tr><th>#</th><th>Designation</th><th>Qte</th><th>Prix</th><th>Total</th></tr></thead>
<tbody>${rows}</tbody></table>
<div class="totals">
<strong>Total: ${formatMoney(invoice.total || 0)}</strong>
<strong>Reste a payer: ${formatMoney(invoice.remainingAmount || 0)}</strong>
</div>
${notes && html`<section><h3>Notes</h3><p>${notes}</p></section>`}
${fixedMarkup(AUTO_PRINT_SCRIPT)}
</body>
</html>`.text;
}

/** @param {string} invoiceId */
export function openInvoicePrint(invoiceId) {
  const context = invoiceShareContext(invoiceId);
  if (!context) return;
  // Without "noopener": the browser would then hand back no window to write into.
  const printWindow = window.open("", "_blank");
  if (!printWindow) {
    toast("Impression bloquee. Autorisez les popups.", "error");
    return;
  }
  const page = buildInvoicePrintHtml(context.invoice, context.clientName, context.businessName);
  printWindow.document.open();
  printWindow.document.write(page);
  printWindow.document.close();
  // The printed page needs nothing of the companion: cut its way back.
  printWindow.opener = null;
  toast("Apercu impression ouvert.");
}
