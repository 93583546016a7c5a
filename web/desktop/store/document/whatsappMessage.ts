// The message a client receives with an invoice's number and total.
import type { Invoice } from "./types";
import { readNumber } from "./values";

/** French (Morocco) digits: full stops between thousands, a decimal comma, two decimals. */
export function formatMoroccanAmount(amount: number): string {
  const fixed = Math.abs(amount).toFixed(2);
  const [whole = "0", cents = "00"] = fixed.split(".");
  const grouped = whole.replace(/\B(?=(\d{3})+(?!\d))/g, ".");
  const sign = amount < 0 && fixed !== "0.00" ? "-" : "";
  return `${sign}${grouped},${cents}`;
}

export function buildWhatsappMessage(invoice: Pick<Invoice, "invoiceNumber" | "total">): string {
  return [
    "Salam \u{1F44B}",
    "",
    "Hadiya facture dyal lkhadma:",
    "",
    `\u{1F4C4} ${invoice.invoiceNumber}`,
    `\u{1F4B0} ${formatMoroccanAmount(readNumber(invoice.total, 0))} MAD`,
    "",
    "Merci \u{1F64F}",
  ].join("\n");
}
