// Telephone numbers as WhatsApp expects them (Moroccan numbers get the 212 country code).

const CHAT_ADDRESS = "https://wa.me";

export function toWhatsappPhone(phone: string): string {
  let digits = String(phone ?? "").replace(/[^0-9+]/g, "");
  // The international prefix 00 means the same as "+"; read as a national 0 it names someone else.
  if (digits.startsWith("00")) digits = `+${digits.slice(2)}`;
  if (digits.startsWith("+212")) return digits.slice(1);
  if (digits.startsWith("212")) return digits;
  if (digits.startsWith("0")) return `212${digits.slice(1)}`;
  return digits.startsWith("+") ? digits.slice(1) : digits;
}

export function whatsappChatLink(phone: string, message: string): string {
  return `${CHAT_ADDRESS}/${phone}?text=${encodeURIComponent(message)}`;
}
