// The application-state document and the records inside it. Keys are the JSON keys.
import type { PaperSize } from "./paperSizes";

export type PrintTemplateId = "template-1" | "vintage-atelier" | "pro-minimal" | "cachet-marocain";
export type Language = "fr" | "darija";
export type PaymentMethod = "cash" | "transfer";
export type PaymentStatus = "unpaid" | "partial" | "paid";

export interface Settings {
  businessName: string;
  city: string;
  phone: string;
  address: string;
  email: string;
  ice: string;
  rc: string;
  invoicePrefix: string;
  reminderDays: number;
  language: Language | string;
  theme: string;
  paperMode: boolean;
  tamponStyle: boolean;
  paperSize: PaperSize | string;
  printTemplateId: PrintTemplateId | string;
  footerNote: string;
  showIce: boolean;
  showRc: boolean;
  showAddress: boolean;
  watermark: string;
  // Keys written by other writers are kept as they are.
  [extra: string]: unknown;
}

export interface Client {
  id: string;
  fullName: string;
  phone: string;
  city: string;
  address: string;
  notes?: string;
  createdAt?: string;
}

export interface Service {
  id: string;
  name: string;
  defaultPrice: number;
  defaultQty: number;
  defaultUnit?: string;
  defaultNote?: string;
  createdAt: string;
}

export interface LineItem {
  id: string;
  description: string;
  priceExpression: string;
  price: number;
  qty: number | string | null;
  unit?: string;
  note?: string;
}

export interface ImageAttachment {
  id: string;
  invoiceId: string;
  name: string;
  kind: "proof" | string;
  path: string;
  previewUrl: string;
  storage: "fs" | "inline";
  createdAt: string;
  [extra: string]: unknown;
}

export interface Payment {
  id: string;
  invoiceId: string;
  amount: number;
  method: PaymentMethod | string;
  note?: string;
  proofImage?: ImageAttachment;
  createdAt: string;
  [extra: string]: unknown;
}

export interface InvoiceTotals {
  totalHT: number;
  tvaAmount: number;
  total: number;
  paidAmount: number;
  remainingAmount: number;
  paymentStatus: PaymentStatus;
}

export interface Invoice extends InvoiceTotals {
  id: string;
  invoiceNumber: string;
  clientId: string;
  issueDate: string;
  dueDate?: string;
  notes?: string;
  tvaEnabled?: boolean;
  tvaRate?: number;
  lineItems: LineItem[];
  payments: Payment[];
  invoiceImages: ImageAttachment[];
  paymentProofImage?: ImageAttachment;
  isSeen?: boolean;
  lastWhatsappSentAt?: string;
  createdAt: string;
  updatedAt: string;
  [extra: string]: unknown;
}

export interface AppState {
  version: 1;
  settings: Settings;
  clients: Client[];
  services: Service[];
  invoices: Invoice[];
  nextInvoiceNumber: number;
}

// Arguments and results of the store actions.

export interface LineItemInput {
  description: string;
  priceExpression: string;
  price: number;
  qty?: number | string | null;
  unit?: string;
  note?: string;
}

export interface InvoiceInput {
  clientId: string;
  issueDate: string;
  dueDate?: string;
  notes?: string;
  tvaEnabled?: boolean;
  tvaRate?: number;
  lineItems: LineItemInput[];
}

export interface PaymentInput {
  amount: number;
  method: PaymentMethod;
  note?: string;
  proofImage?: ImageAttachment;
}

export type ClientInput = Partial<Omit<Client, "id">> & { fullName: string };

export interface ServiceInput {
  name: string;
  defaultPrice: number;
  defaultQty?: number;
  defaultUnit?: string;
  defaultNote?: string;
}

export type RefusalReason = "has-linked-invoices" | "invalid-amount" | "overpayment" | "invoice-not-found";

export type ActionResult = { ok: true } | { ok: false; reason: RefusalReason };

// What the host receives for its daily reminder.

export interface ReminderEntry {
  invoiceId: string;
  invoiceNumber: string;
  clientName: string;
  phone: string;
  remainingAmount: number;
  overdueDays: number;
}

export interface ReminderSnapshot {
  reminderDays: number;
  reminders: ReminderEntry[];
}

// The LAN server's status as the host reports it.

export interface LanUrl {
  url: string;
  host: string;
  interfaceName: string | null;
  isPrimary: boolean;
}

export interface LanServerStatus {
  enabled: boolean;
  starting: boolean;
  host: string;
  port: number;
  lanUrl: string | null;
  lanUrls: LanUrl[];
  pairCode: string | null;
  tokenIssued: boolean;
  networkWarning: string | null;
  lastError: string | null;
  /** Unix milliseconds until which pairing attempts are refused after wrong codes or PINs. */
  pairingBlockedUntil: number | null;
  /** Pairing attempts with a wrong code or PIN since the server started. */
  failedPairings: number;
}

export interface AppStateChangedPayload {
  source: string;
  at: number;
}

export interface WhatsappLink {
  phone: string;
  message: string;
  url: string;
}
