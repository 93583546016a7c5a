// The one-page A4 invoice PDF, written by hand: the page is a list of content-stream
// commands, wrapped in a minimal PDF 1.4 file of six objects. Every text is reduced to
// printable ASCII before it reaches the file, so lengths and offsets count characters.
import { formatDate, round2 } from "./values.js";
/** @import { Client, Invoice } from "./types" */

const PAGE_LEFT = 40;
const PAGE_RIGHT = 555;
const CONTENT_WIDTH = PAGE_RIGHT - PAGE_LEFT;
const MAX_TABLE_ROWS = 13;
const DESCRIPTION_CHARS = 52;
const NOTE_LINE_CHARS = 60;
const NOTE_LINES = 4;
const LAST_NOTE_CHARS = 56;

// Reused: building a NumberFormat per amount would dominate the writer's time.
const moneyFormat = new Intl.NumberFormat("en-US", {
  minimumFractionDigits: 2,
  maximumFractionDigits: 2,
});

/** @param {unknown} value */
export function normalizePdfText(value) {
  return String(value || "")
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "")
    .replace(/\s+/g, " ")
    .replace(/[^\x20-\x7e]/g, "?");
}

/** @param {unknown} value */
export function escapePdfText(value) {
  return String(value).replace(/\\/g, "\\\\").replace(/\(/g, "\\(").replace(/\)/g, "\\)");
}

/** @param {unknown} value */
export function formatPdfNumber(value) {
  if (typeof value !== "number" || !Number.isFinite(value)) return "0";
  if (Number.isInteger(value)) return String(value || 0); // no "-0"
  return value.toFixed(3).replace(/0+$/, "").replace(/\.$/, "");
}

/** @param {unknown} value */
export function formatPdfMoney(value) {
  const amount = Number(value);
  // NaN, infinities and -0 all read as 0.
  return `${moneyFormat.format(Number.isFinite(amount) ? amount || 0 : 0)} MAD`;
}

/**
 * @param {unknown} value
 * @param {number} fontSize
 */
export function estimatePdfTextWidth(value, fontSize) {
  return normalizePdfText(value).length * (fontSize || 10) * 0.5;
}

/**
 * @param {string[]} commands
 * @param {string} font
 * @param {number} fontSize
 * @param {number} x
 * @param {number} y
 * @param {unknown} value
 */
export function pushPdfText(commands, font, fontSize, x, y, value) {
  commands.push(
    "0 g",
    "BT",
    `${font} ${formatPdfNumber(fontSize)} Tf`,
    `1 0 0 1 ${formatPdfNumber(x)} ${formatPdfNumber(y)} Tm`,
    `(${escapePdfText(normalizePdfText(value))}) Tj`,
    "ET",
  );
}

/**
 * @param {string[]} commands
 * @param {string} font
 * @param {number} fontSize
 * @param {number} rightX
 * @param {number} y
 * @param {unknown} value
 */
export function pushPdfTextRight(commands, font, fontSize, rightX, y, value) {
  const text = normalizePdfText(value);
  pushPdfText(commands, font, fontSize, rightX - estimatePdfTextWidth(text, fontSize), y, text);
}

/**
 * @param {unknown} value
 * @param {number} maxChars
 */
export function truncatePdfText(value, maxChars) {
  const text = normalizePdfText(value);
  if (text.length <= maxChars) return text;
  if (maxChars <= 3) return text.slice(0, maxChars);
  return `${text.slice(0, maxChars - 3)}...`;
}

/**
 * @param {unknown} value
 * @param {number} maxChars
 */
export function splitPdfLine(value, maxChars) {
  const width = Math.max(1, maxChars);
  const words = String(value || "")
    .split(/\s+/)
    .filter(Boolean);
  if (words.length === 0) return [""];
  const lines = [];
  let current = "";
  for (let word of words) {
    if (word.length > width) {
      if (current) lines.push(current);
      current = "";
      while (word.length > width) {
        lines.push(word.slice(0, width));
        word = word.slice(width);
      }
    }
    if (!current) current = word;
    else if (current.length + 1 + word.length <= width) current += ` ${word}`;
    else {
      lines.push(current);
      current = word;
    }
  }
  if (current) lines.push(current);
  return lines;
}

/** @type {(x: number, y: number, width: number, height: number, paint: string) => string} */
const rect = (x, y, width, height, paint) => `${[x, y, width, height].map(formatPdfNumber).join(" ")} re ${paint}`;

/** @type {(x1: number, y1: number, x2: number, y2: number) => string} */
const line = (x1, y1, x2, y2) =>
  `${formatPdfNumber(x1)} ${formatPdfNumber(y1)} m ${formatPdfNumber(x2)} ${formatPdfNumber(y2)} l S`;

/** @type {Record<string, string>} */
const STATUS_WORDS = { paid: "Payee", partial: "Partielle" };

/** @param {unknown} lineItems */
function tableRows(lineItems) {
  if (!Array.isArray(lineItems) || lineItems.length === 0) {
    return [{ index: "1", description: "Aucune ligne", qty: "-", price: "-", total: "-" }];
  }
  const rows = lineItems.map((item, position) => {
    const entry = item || {};
    let qty = Number(entry.qty || 1);
    if (!(Number.isFinite(qty) && qty > 0)) qty = 1;
    const price = round2(entry.price || 0);
    return {
      index: String(position + 1),
      description: String(entry.description ?? "").trim() || "Ligne",
      qty: String(qty),
      price: formatPdfMoney(price),
      total: formatPdfMoney(round2(price * qty)),
    };
  });
  if (rows.length <= MAX_TABLE_ROWS) return rows;
  const kept = rows.slice(0, MAX_TABLE_ROWS - 1);
  kept.push({
    index: "...",
    description: `+${rows.length - kept.length} lignes supplementaires`,
    qty: "",
    price: "",
    total: "",
  });
  return kept;
}

/** @param {unknown} notes */
function noteLines(notes) {
  const text = String(notes ?? "").trim();
  if (!text) return ["-"];
  const lines = splitPdfLine(normalizePdfText(text), NOTE_LINE_CHARS);
  if (lines.length <= NOTE_LINES) return lines;
  const shown = lines.slice(0, NOTE_LINES);
  shown[NOTE_LINES - 1] = `${truncatePdfText(shown[NOTE_LINES - 1], LAST_NOTE_CHARS)}...`;
  return shown;
}

/** @param {unknown} value */
function amountOr0(value) {
  return Number(value || 0);
}

// The page's drawing commands; `now` is the time printed in the footer.
/**
 * @param {Partial<Invoice>} invoice
 * @param {string} clientName
 * @param {string} businessName
 * @param {Partial<Client> | null} [client]
 * @param {Date} [now]
 * @returns {string[]}
 */
export function invoicePdfCommands(invoice, clientName, businessName, client, now = new Date()) {
  const brand = businessName || "Quorix Telu";
  const number = String(invoice.invoiceNumber || "") || "FACTURE";
  const phone = client && client.phone ? client.phone : "-";
  const city = client && client.city ? client.city : "-";
  const statusWord = STATUS_WORDS[String(invoice.paymentStatus)] || "Impayee";
  const declaredHT = Number(invoice.totalHT);
  const total = amountOr0(invoice.total);
  const totalHT = Number.isFinite(declaredHT) ? declaredHT : total;
  const remaining = amountOr0(invoice.remainingAmount);
  const paid = amountOr0(invoice.paidAmount) || Math.max(0, total - remaining);
  const rows = tableRows(invoice.lineItems);
  const tableBottom = 660 - 20 * rows.length;
  const totalsBottom = tableBottom - 94;
  const footer = totalsBottom - 22;
  const stamp = now.toISOString().replace("T", " ").slice(0, 16);

  /** @type {string[]} */
  const c = [];
  // Header band.
  c.push("0.96 0.94 0.89 rg", rect(PAGE_LEFT, 754, CONTENT_WIDTH, 56, "f"));
  c.push("0.79 0.72 0.61 RG", "1 w", rect(PAGE_LEFT, 754, CONTENT_WIDTH, 56, "S"));
  pushPdfText(c, "/F2", 17, 52, 788, brand);
  pushPdfText(c, "/F1", 9, 52, 772, "Quorix Telu - Facturation mobile");
  pushPdfText(c, "/F2", 14, 437, 788, "FACTURE");
  pushPdfText(c, "/F2", 11, 437, 772, number);

  // Client and dates box.
  c.push("1 1 1 rg", rect(PAGE_LEFT, 694, CONTENT_WIDTH, 50, "f"));
  c.push("0.82 0.76 0.66 RG", "0.8 w", rect(PAGE_LEFT, 694, CONTENT_WIDTH, 50, "S"));
  c.push(line(376, 694, 376, 744));
  pushPdfText(c, "/F1", 8, 50, 729, "Client");
  pushPdfText(c, "/F2", 11, 50, 715, clientName || "Client");
  pushPdfText(c, "/F1", 8, 50, 703, `Tel: ${phone}    Ville: ${city}`);
  pushPdfText(c, "/F1", 8, 388, 729, `Date: ${formatDate(invoice.issueDate)}`);
  pushPdfText(c, "/F1", 8, 388, 716, `Echeance: ${formatDate(invoice.dueDate)}`);
  pushPdfText(c, "/F1", 8, 388, 703, `Statut: ${statusWord}`);

  // Lines table: frame, rules, head, rows.
  c.push("0.94 0.92 0.86 rg", rect(PAGE_LEFT, 660, CONTENT_WIDTH, 20, "f"));
  c.push("0.80 0.74 0.66 RG", "0.8 w");
  c.push(rect(PAGE_LEFT, tableBottom, CONTENT_WIDTH, 20 + 20 * rows.length, "S"));
  for (const x of [70, 345, 400, 475]) c.push(line(x, tableBottom, x, 680));
  c.push(line(PAGE_LEFT, 660, PAGE_RIGHT, 660));
  for (let i = 1; i < rows.length; i += 1) c.push(line(PAGE_LEFT, 660 - 20 * i, PAGE_RIGHT, 660 - 20 * i));
  pushPdfText(c, "/F2", 9, 48, 666, "#");
  pushPdfText(c, "/F2", 9, 74, 666, "Designation");
  pushPdfText(c, "/F2", 9, 349, 666, "Qte");
  pushPdfText(c, "/F2", 9, 404, 666, "Prix");
  pushPdfText(c, "/F2", 9, 479, 666, "Total");
  rows.forEach((row, i) => {
    const y = 646 - 20 * i;
    pushPdfText(c, "/F1", 9, 48, y, row.index);
    pushPdfText(c, "/F1", 9, 74, y, truncatePdfText(row.description, DESCRIPTION_CHARS));
    pushPdfTextRight(c, "/F1", 9, 394, y, row.qty);
    pushPdfTextRight(c, "/F1", 9, 469, y, row.price);
    pushPdfTextRight(c, "/F1", 9, 549, y, row.total);
  });

  // Totals box.
  c.push("0.93 0.97 0.93 rg", rect(360, totalsBottom, 195, 78, "f"));
  c.push("0.74 0.82 0.74 RG", "0.8 w", rect(360, totalsBottom, 195, 78, "S"));
  pushPdfText(c, "/F2", 10, 370, totalsBottom + 58, "Totaux");
  pushPdfText(c, "/F1", 9, 370, totalsBottom + 43, "Total HT");
  pushPdfTextRight(c, "/F1", 9, 545, totalsBottom + 43, formatPdfMoney(totalHT));
  pushPdfText(c, "/F1", 9, 370, totalsBottom + 29, "Total TTC");
  pushPdfTextRight(c, "/F1", 9, 545, totalsBottom + 29, formatPdfMoney(total));
  pushPdfText(c, "/F1", 9, 370, totalsBottom + 15, "Paye / Reste");
  pushPdfTextRight(c, "/F1", 9, 545, totalsBottom + 15, `${formatPdfMoney(paid)} / ${formatPdfMoney(remaining)}`);

  // Notes box.
  c.push("0.98 0.97 0.94 rg", rect(PAGE_LEFT, totalsBottom, 306, 78, "f"));
  c.push("0.84 0.80 0.72 RG", "0.8 w", rect(PAGE_LEFT, totalsBottom, 306, 78, "S"));
  pushPdfText(c, "/F2", 10, 50, totalsBottom + 58, "Notes");
  noteLines(invoice.notes).forEach((text, k) => pushPdfText(c, "/F1", 9, 50, totalsBottom + 42 - 12 * k, text));

  // Footer.
  c.push("0.82 0.76 0.66 RG", "0.6 w", line(PAGE_LEFT, footer + 11, PAGE_RIGHT, footer + 11));
  pushPdfText(c, "/F1", 8, PAGE_LEFT, footer, `Genere le ${stamp} - Quorix Telu`);
  return c;
}

const PDF_OBJECTS_BEFORE_CONTENT = [
  "<< /Type /Catalog /Pages 2 0 R >>",
  "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R " +
    "/Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> >>",
];
const PDF_FONT_OBJECTS = [
  "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>",
];

/** @param {string[]} commands */
export function buildPdfDocumentFromCommands(commands) {
  const content = `${commands.join("\n")}\n`;
  const objects = [
    ...PDF_OBJECTS_BEFORE_CONTENT,
    `<< /Length ${content.length} >>\nstream\n${content}endstream`,
    ...PDF_FONT_OBJECTS,
  ];
  let file = "%PDF-1.4\n";
  /** @type {number[]} */
  const offsets = [];
  objects.forEach((object, i) => {
    offsets.push(file.length);
    file += `${i + 1} 0 obj\n${object}\nendobj\n`;
  });
  const xref = file.length;
  file += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const offset of offsets) file += `${String(offset).padStart(10, "0")} 00000 n \n`;
  file += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF`;
  return new TextEncoder().encode(file);
}

/**
 * @param {Partial<Invoice>} invoice
 * @param {string} clientName
 * @param {string} businessName
 * @param {Partial<Client> | null} [client]
 * @param {Date} [now]
 */
export function buildInvoicePdfBytes(invoice, clientName, businessName, client, now) {
  return buildPdfDocumentFromCommands(invoicePdfCommands(invoice, clientName, businessName, client, now));
}
