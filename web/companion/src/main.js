// The page's script: everything starts once the markup above it exists.
import { registerInvoiceOutputs } from "./outputs.js";
import { openInvoicePrint } from "./print.js";
import { invoiceShareContext, openInvoiceEmail, openInvoiceWhatsapp, shareInvoiceFile } from "./share.js";
import { startCompanion } from "./start.js";

registerInvoiceOutputs({
  openInvoiceWhatsapp,
  openInvoiceEmail,
  shareInvoiceFile,
  openInvoicePrint,
  invoiceShareContext,
});
startCompanion();
