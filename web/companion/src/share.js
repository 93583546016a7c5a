// Sending one invoice from the phone: the share sheet first, then the fall-backs (the PDF
// downloaded, then a WhatsApp chat, a mail link or the message on the clipboard). Everything
// is built afresh from the working copy at the time of the click; nothing goes to the server.
import { buildInvoicePdfBytes } from "./pdf.js";
import { app, findClient, findInvoice } from "./state.js";
import { toast } from "./ui.js";
import { formatDate, formatMoney } from "./values.js";
/** @import { ShareContext } from "./outputs.js" */
/** @import { AppState, Invoice } from "./types" */

/**
 * @typedef {object} SharePayload
 * @property {ShareContext} context
 * @property {string} subject
 * @property {string} body
 * @property {string} pdfFileName
 * @property {Uint8Array<ArrayBuffer>} pdfBytes
 */

export const WHATSAPP_CHAT_ADDRESS = "https://wa.me";
const PDF_TYPE = "application/pdf";
const DOWNLOAD_URL_LIFETIME_MS = 500;
const EMAIL_PATTERN = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

const textOf = (/** @type {unknown} */ value) => String(value ?? "");

/**
 * @param {string} invoiceId
 * @returns {ShareContext | null}
 */
export function invoiceShareContext(invoiceId) {
  const invoice = findInvoice(invoiceId);
  if (!invoice) return null;
  const client = findClient(invoice.clientId) || null;
  const { settings } = /** @type {AppState} */ (app.data); // the invoice was found in it
  const businessName = settings && settings.businessName;
  return {
    invoice,
    client,
    clientName: client && client.fullName ? String(client.fullName) : "Client",
    businessName: businessName ? String(businessName) : "Quorix Telu",
  };
}

/** @param {Partial<Invoice>} invoice */
export function buildInvoiceShareSubject(invoice) {
  return `Facture ${textOf(invoice.invoiceNumber).trim()}`;
}

/**
 * @param {Partial<Invoice>} invoice
 * @param {string} clientName
 * @param {string} businessName
 */
export function buildInvoiceShareBody(invoice, clientName, businessName) {
  return [
    `Bonjour ${clientName},`,
    "",
    `Veuillez trouver votre facture ${textOf(invoice.invoiceNumber)}.`,
    `Total: ${formatMoney(invoice.total || 0)}`,
    `Reste a payer: ${formatMoney(invoice.remainingAmount || 0)}`,
    `Date: ${formatDate(invoice.issueDate)}`,
    "",
    "Merci,",
    businessName,
  ].join("\n");
}

// "FAC/2025 01" -> "FAC-2025-01.pdf"; no number -> "facture.pdf".
/** @param {unknown} invoiceNumber */
export function invoicePdfFileName(invoiceNumber) {
  return `${(textOf(invoiceNumber) || "facture").replace(/[^A-Za-z0-9_-]+/g, "-")}.pdf`;
}

/**
 * @param {string} invoiceId
 * @returns {SharePayload | null}
 */
export function buildInvoiceSharePayload(invoiceId) {
  const context = invoiceShareContext(invoiceId);
  if (!context) return null;
  const { invoice, client, clientName, businessName } = context;
  return {
    context,
    subject: buildInvoiceShareSubject(invoice),
    body: buildInvoiceShareBody(invoice, clientName, businessName),
    pdfFileName: invoicePdfFileName(invoice.invoiceNumber),
    pdfBytes: buildInvoicePdfBytes(invoice, clientName, businessName, client),
  };
}

// "unsupported", "shared", "cancelled" (the user closed the sheet) or "failed".
/**
 * @param {SharePayload} payload
 * @param {string} [successMessage]
 * @returns {Promise<"unsupported" | "shared" | "cancelled" | "failed">}
 */
export async function tryNativeFileShare(payload, successMessage) {
  if (typeof navigator === "undefined" || typeof navigator.share !== "function" || typeof File !== "function") {
    return "unsupported";
  }
  try {
    const file = new File([payload.pdfBytes], payload.pdfFileName, { type: PDF_TYPE });
    if (typeof navigator.canShare === "function" && !navigator.canShare({ files: [file] })) return "unsupported";
    await navigator.share({ title: payload.subject, text: payload.body, files: [file] });
    if (successMessage) toast(successMessage);
    return "shared";
  } catch (error) {
    const failure = /** @type {{ name?: unknown } | null | undefined} */ (error);
    return failure && failure.name === "AbortError" ? "cancelled" : "failed";
  }
}

/** @param {unknown} value */
export function normalizeWhatsappPhone(value) {
  let digits = textOf(value)
    .trim()
    .replace(/[^0-9]/g, "");
  if (digits.startsWith("00")) digits = digits.slice(2);
  if (digits.startsWith("0") && digits.length >= 9) digits = `212${digits.slice(1)}`;
  return digits;
}

/** @param {string} defaultPhone */
export function promptWhatsappRecipient(defaultPhone) {
  const answer = window.prompt("Numero WhatsApp destinataire", defaultPhone);
  if (answer === null) return null;
  const digits = normalizeWhatsappPhone(answer);
  if (digits.length < 8) {
    toast("Numero WhatsApp invalide.", "error");
    return null;
  }
  return digits;
}

/**
 * @param {string} digits
 * @param {string} message
 */
export function whatsappChatUrl(digits, message) {
  return `${WHATSAPP_CHAT_ADDRESS}/${digits}?text=${encodeURIComponent(message)}`;
}

/** @param {string} invoiceId */
export async function openInvoiceWhatsapp(invoiceId) {
  const payload = buildInvoiceSharePayload(invoiceId);
  if (!payload) return;
  const outcome = await tryNativeFileShare(payload, "Partage ouvert. Choisissez WhatsApp.");
  if (outcome === "shared" || outcome === "cancelled") return;
  const { client } = payload.context;
  const recipient = promptWhatsappRecipient(client && client.phone ? textOf(client.phone) : "");
  if (!recipient) return;
  downloadBinaryFile(payload.pdfFileName, payload.pdfBytes, PDF_TYPE);
  window.open(whatsappChatUrl(recipient, payload.body), "_blank", "noopener,noreferrer");
  toast("WhatsApp ouvert. PDF telecharge pour piece jointe.");
}

export function promptEmailRecipient() {
  const answer = window.prompt("Email destinataire", "");
  if (answer === null) return null;
  const address = answer.trim();
  if (!address) {
    toast("Email requis.", "error");
    return null;
  }
  if (!EMAIL_PATTERN.test(address)) {
    toast("Email invalide.", "error");
    return null;
  }
  return address;
}

// The address is percent-encoded too (the at sign kept readable), so that a "?", "&" or
// "%" typed in it cannot add headers or recipients to the link.
/**
 * @param {string} address
 * @param {string} subject
 * @param {string} body
 */
export function mailtoUrl(address, subject, body) {
  const to = encodeURIComponent(address).replace(/%40/g, "@");
  return `mailto:${to}?subject=${encodeURIComponent(subject)}&body=${encodeURIComponent(body)}`;
}

/** @param {string} invoiceId */
export async function openInvoiceEmail(invoiceId) {
  const payload = buildInvoiceSharePayload(invoiceId);
  if (!payload) return;
  const outcome = await tryNativeFileShare(payload, "Partage ouvert. Choisissez votre app email.");
  if (outcome === "shared" || outcome === "cancelled") return;
  const address = promptEmailRecipient();
  if (!address) return;
  downloadBinaryFile(payload.pdfFileName, payload.pdfBytes, PDF_TYPE);
  const body = `${payload.body}\n\nLe PDF vient d'etre telecharge sur ce telephone.`;
  window.location.href = mailtoUrl(address, payload.subject, body);
  toast("Application email ouverte. PDF telecharge.");
}

/**
 * @param {string} fileName
 * @param {Uint8Array<ArrayBuffer>} bytes
 * @param {string} mimeType
 */
export function downloadBinaryFile(fileName, bytes, mimeType) {
  const url = URL.createObjectURL(new Blob([bytes], { type: mimeType }));
  const link = document.createElement("a");
  link.href = url;
  link.download = fileName;
  link.hidden = true;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), DOWNLOAD_URL_LIFETIME_MS);
}

/** @param {unknown} value */
export async function copyToClipboardSafe(value) {
  const clipboard = typeof navigator !== "undefined" ? navigator.clipboard : undefined;
  if (!clipboard || typeof clipboard.writeText !== "function") return false;
  try {
    await clipboard.writeText(textOf(value));
    return true;
  } catch (_) {
    return false;
  }
}

/** @param {string} invoiceId */
export async function shareInvoiceFile(invoiceId) {
  const payload = buildInvoiceSharePayload(invoiceId);
  if (!payload) return;
  const outcome = await tryNativeFileShare(payload, "Facture PDF partagee.");
  if (outcome === "shared" || outcome === "cancelled") return;
  downloadBinaryFile(payload.pdfFileName, payload.pdfBytes, PDF_TYPE);
  const copied = await copyToClipboardSafe(payload.body);
  toast(copied ? "PDF telecharge, message copie." : "PDF telecharge. Partagez-le depuis votre telephone.");
}
