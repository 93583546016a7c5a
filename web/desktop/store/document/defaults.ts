import { DEFAULT_PAPER_SIZE } from "./paperSizes";
import type { AppState, Settings } from "./types";

export const DEFAULT_FOOTER_NOTE = "Paiement à réception de facture. Merci pour votre confiance.";

export const defaultSettings: Readonly<Settings> = Object.freeze({
  businessName: "Quorix Telu",
  city: "",
  phone: "",
  address: "",
  email: "",
  ice: "",
  rc: "",
  invoicePrefix: "FAC",
  reminderDays: 7,
  language: "fr",
  theme: "light",
  paperMode: true,
  tamponStyle: false,
  paperSize: DEFAULT_PAPER_SIZE,
  printTemplateId: "template-1",
  footerNote: DEFAULT_FOOTER_NOTE,
  showIce: true,
  showRc: true,
  showAddress: true,
  watermark: "",
});

/** A fresh document with every default; callers may change it freely. */
export function createDefaultAppState(): AppState {
  return {
    version: 1,
    settings: { ...defaultSettings },
    clients: [],
    services: [],
    invoices: [],
    nextInvoiceNumber: 1,
  };
}
