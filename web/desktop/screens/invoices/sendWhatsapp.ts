// Sends one invoice's message to its client; only a sending the host confirmed is recorded.
import type { Client, Invoice, WhatsappLink } from "../../store/document/types";
import { textOf } from "../../store/document/values";
import { buildWhatsappMessage } from "../../store/document/whatsappMessage";
import type { Toasts } from "../shared/toasts";

export const WHATSAPP_OPENED = "WhatsApp ouvert";
export const WHATSAPP_FAILED = "Impossible";

export interface WhatsappDeps {
  openWhatsapp(phone: string, message: string): Promise<WhatsappLink>;
  recordWhatsappSent(invoiceId: string): void;
  toast: Toasts;
}

export async function sendInvoiceWhatsapp(
  deps: WhatsappDeps,
  invoice: Invoice,
  client: Client,
  announce: boolean,
): Promise<void> {
  try {
    await deps.openWhatsapp(textOf(client.phone), buildWhatsappMessage(invoice));
  } catch {
    deps.toast.error(WHATSAPP_FAILED);
    return;
  }
  deps.recordWhatsappSent(invoice.id);
  if (announce) deps.toast.success(WHATSAPP_OPENED);
}
