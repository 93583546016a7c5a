// The shapes the page's modules share, for the type check of their JSDoc; no code.
// The working copy of the document, as the normalisation leaves it (document.js).

export interface Client {
  id: string;
  fullName: string;
  phone: string;
  city: string;
  address: string;
  notes?: unknown;
  createdAt: string;
}

export interface Service {
  id: string;
  name: string;
  defaultPrice: number;
  defaultQty: number;
  defaultUnit: string;
  defaultNote: string;
  createdAt: string;
}

export interface Line {
  id: string;
  description: string;
  priceExpression: string;
  price: number;
  qty: number;
  unit?: string;
  note?: string;
}

export interface Payment {
  id: string;
  invoiceId: string;
  amount: number;
  method: string;
  createdAt: string;
}

/** Keys the page does not know pass through as stored. */
export interface Invoice {
  id: string;
  invoiceNumber: string;
  clientId: string;
  issueDate: string;
  dueDate: string;
  notes?: string;
  lineItems: Line[];
  payments: unknown[];
  invoiceImages: unknown[];
  total: number;
  paidAmount: number;
  remainingAmount: number;
  paymentStatus: string;
  createdAt: string;
  updatedAt: string;
  [key: string]: unknown;
}

/** Stored settings keep every key and value as stored. */
export interface Settings {
  businessName?: unknown;
  invoicePrefix?: unknown;
  [key: string]: unknown;
}

export interface AppState {
  version: number;
  settings: Settings;
  clients: Client[];
  services: Service[];
  invoices: Invoice[];
  nextInvoiceNumber: number;
}

/** A change the phone makes to the document, made again on a newer one when the desktop wrote
 * in between (actions.js). */
export type Action =
  | {
      type: "create-invoice";
      invoiceId: string;
      client: { name: string; phone: string; city: string };
      issueDate: string;
      dueDate: string;
      notes: string;
      lines: Line[];
      createdAt: string;
    }
  | { type: "mark-paid"; invoiceId: string; invoiceNumber: string; paymentId: string; paidAt: string }
  | { type: "delete-invoice"; invoiceId: string }
  | { type: "add-client"; client: { name: string; phone: string; city: string } };

/** A list as changed: keep[i] >= 0 is the old list's record at that index, keep[i] < 0 the
 * record records[-1 - keep[i]] (patch.js). */
export interface ListPatch {
  keep: Int32Array;
  records: unknown[];
}

export interface DocumentPatch {
  version?: number;
  settings?: Settings;
  nextInvoiceNumber?: number;
  clients?: ListPatch;
  services?: ListPatch;
  invoices?: ListPatch;
}

export type KeeperRequest =
  | { op: "read"; token: string; conditional: boolean }
  | { op: "change"; id: number; action: Action }
  | { op: "save"; token: string };

/** What the keeper answers; `status` is the HTTP status of a failure, 0 without a reply. */
export type KeeperReply =
  | { outcome: "same" | "changed" | "stale" }
  | { outcome: "applied"; invoiceNumber?: string }
  | { outcome: "refused"; message: string }
  | {
      outcome: "saved";
      confirmed: number[];
      numbers?: Record<number, string | undefined>;
      refused: { id: number; message: string }[];
    }
  | { outcome: "failed"; status: number; failed?: number[]; refused?: { id: number; message: string }[] };

/** A line row of the invoice form; never stored. */
export interface Row {
  id: string;
  description: string;
  qty: number;
  unit: string;
  amountText: string;
}

export interface Form {
  clientName: string;
  clientPhone: string;
  clientCity: string;
  issueDate: string;
  dueDate: string;
  notes: string;
  rows: Row[];
}

/** The server's diagnostics reply, as far as the page reads it. */
export interface Diagnostics {
  pairCode?: unknown;
  enabled?: unknown;
  [key: string]: unknown;
}

export interface PageState {
  token: string;
  connected: boolean;
  diagnostics: Diagnostics | null;
  data: AppState | null;
  lastSyncAt: Date | null;
  saveInFlight: boolean;
  saveQueued: boolean;
  syncInFlight: boolean;
  syncQueued: boolean;
  autoSyncTimerId: number;
  syncRequestTimerId: number;
  liveReconnectTimerId: number;
  liveEvents: EventSource | null;
  lastCreatedInvoiceId: string;
  invoicePage: number;
  clientPage: number;
  form: Form;
}

export type TabName = "new" | "invoices" | "clients" | "settings";

/** Every element of page.html the script uses, looked up once at start (ui.js). */
export interface PageElements {
  appShell: HTMLElement;
  bottomNav: HTMLElement;
  connectionText: HTMLElement;
  syncText: HTMLElement;
  syncBtn: HTMLButtonElement;
  invoicePreview: HTMLElement;
  issueDateInput: HTMLInputElement;
  dueDateInput: HTMLInputElement;
  dateMessage: HTMLElement;
  businessNameInput: HTMLInputElement;
  clientNameInput: HTMLInputElement;
  clientPhoneInput: HTMLInputElement;
  clientCityInput: HTMLInputElement;
  lineRows: HTMLElement;
  addLineBtn: HTMLButtonElement;
  notesInput: HTMLTextAreaElement;
  totalValue: HTMLElement;
  createInvoiceBtn: HTMLButtonElement;
  clearFormBtn: HTMLButtonElement;
  saveHint: HTMLElement;
  afterSaveActions: HTMLElement;
  afterSaveLabel: HTMLElement;
  afterSaveWhatsappBtn: HTMLButtonElement;
  afterSaveEmailBtn: HTMLButtonElement;
  afterSaveShareBtn: HTMLButtonElement;
  afterSavePrintBtn: HTMLButtonElement;
  invoiceSearchInput: HTMLInputElement;
  invoiceSummary: HTMLElement;
  invoicesList: HTMLElement;
  invoicesPager: HTMLElement;
  invoicesPrevBtn: HTMLButtonElement;
  invoicesPageText: HTMLElement;
  invoicesNextBtn: HTMLButtonElement;
  quickClientName: HTMLInputElement;
  quickClientPhone: HTMLInputElement;
  quickClientCity: HTMLInputElement;
  quickAddClientBtn: HTMLButtonElement;
  clientsList: HTMLElement;
  clientsPager: HTMLElement;
  clientsPrevBtn: HTMLButtonElement;
  clientsPageText: HTMLElement;
  clientsNextBtn: HTMLButtonElement;
  settingsConnectionText: HTMLElement;
  settingsLastSyncText: HTMLElement;
  settingsPairCodeText: HTMLElement;
  openPairingBtn: HTMLButtonElement;
  clearTokenBtn: HTMLButtonElement;
  pairOverlay: HTMLElement;
  pairTitle: HTMLElement;
  pairHelpText: HTMLElement;
  pairCodeInput: HTMLInputElement;
  pairPinInput: HTMLInputElement;
  pairConnectBtn: HTMLButtonElement;
  pairReloadBtn: HTMLButtonElement;
  pairStatusText: HTMLElement;
  toast: HTMLElement;
  clientSuggestions: HTMLElement;
  serviceSuggestions: HTMLElement;
  navButtons: HTMLElement[];
  panels: Record<TabName, HTMLElement | null>;
}
