// Printing from the phone: one plain page, written into a new window, that opens the print
// dialogue by itself once loaded. One fixed design, whatever the desktop's print settings.
import { buildInvoiceShareSubject, invoiceShareContext } from "./share.js";
import { toast } from "./ui.js";
import { escapeHtml, formatDate, formatMoney, round2 } from "./values.js";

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
  "<script>window.addEventListener(\"load\",function(){setTimeout(function(){" +
  `window.focus();window.print();},${PRINT_DELAY_MS});});${SCRIPT_END}`;

const cell = (text) => `<td>${escapeHtml(text)}</td>`;

function lineRow(line, position) {
  const entry = line || {};
  const qty = Number(entry.qty || 1);
  const countedQty = Number.isFinite(qty) && qty > 0 ? qty : 1;
  const price = round2(Number(entry.price || 0));
  return (
    `<tr><td>${position + 1}</td>${cell(String(entry.description ?? "") || "Ligne")}${cell(String(qty))}` +
    `${cell(formatMoney(price))}${cell(formatMoney(round2(price * countedQty)))}</tr>`
  );
}

export function buildInvoicePrintHtml(invoice, clientName, businessName) {
  const lines = Array.isArray(invoice.lineItems) ? invoice.lineItems : [];
  const rows = lines.length ? lines.map(lineRow).join("") : '<tr><td colspan="5">Aucune ligne</td></tr>';
  const notes = String(invoice.notes ?? "").trim();
  return [
    "<!doctype html>",
    '<html lang="fr">',
    "<head>",
    '<meta charset="utf-8">',
    '<meta name="viewport" content="width=device-width,initial-scale=1">',
    `<title>${escapeHtml(buildInvoiceShareSubject(invoice))}</title>`,
    `<style>${PRINT_STYLE}</style>`,
    "</head>",
    "<body>",
    `<h1>${escapeHtml(String(invoice.invoiceNumber ?? "") || "Facture")}</h1>`,
    `<p class="muted">${escapeHtml(businessName)}</p>`,
    `<p><strong>Client:</strong> ${escapeHtml(clientName)}</p>`,
    `<p><strong>Date:</strong> ${escapeHtml(formatDate(invoice.issueDate))}</p>`,
    `<p><strong>Echeance:</strong> ${escapeHtml(formatDate(invoice.dueDate))}</p>`,
    "<table><thead><tr><th>#</th><th>Designation</th><th>Qte</th><th>Prix</th><th>Total</th></tr></thead>",
    `<tbody>${rows}</tbody></table>`,
    '<div class="totals">',
    `<strong>Total: ${escapeHtml(formatMoney(invoice.total || 0))}</strong>`,
    `<strong>Reste a payer: ${escapeHtml(formatMoney(invoice.remainingAmount || 0))}</strong>`,
    "</div>",
    notes ? `<section><h3>Notes</h3><p>${escapeHtml(notes)}</p></section>` : "",
    AUTO_PRINT_SCRIPT,
    "</body>",
    "</html>",
  ].join("\n");
}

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
