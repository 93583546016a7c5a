// Sharing and printing of one invoice (WhatsApp, e-mail, the share sheet, the print page)
// live in their own modules, which register here when the page starts. A button whose
// handler is not registered is not offered.
export const invoiceOutputs = {
  openInvoiceWhatsapp: null,
  openInvoiceEmail: null,
  shareInvoiceFile: null,
  openInvoicePrint: null,
  invoiceShareContext: null,
};

export function registerInvoiceOutputs(handlers) {
  Object.assign(invoiceOutputs, handlers);
}

// The invoice actions that hand an invoice over, by the action value their buttons carry.
export const OUTPUT_ACTIONS = [
  { action: "whatsapp", label: "WhatsApp", handler: "openInvoiceWhatsapp" },
  { action: "email", label: "Email", handler: "openInvoiceEmail" },
  { action: "share", label: "Partager fichier", handler: "shareInvoiceFile" },
  { action: "print", label: "Imprimer", handler: "openInvoicePrint" },
];

export function outputHandler(action) {
  const entry = OUTPUT_ACTIONS.find((candidate) => candidate.action === action);
  return entry ? invoiceOutputs[entry.handler] : null;
}
