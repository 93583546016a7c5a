// The page's script: everything starts once the markup above it exists. The same script,
// run in a worker, is the document's keeper (keeper-link.js).
import { serveKeeper } from "./keeper-link.js";
import { registerInvoiceOutputs } from "./outputs.js";
import { openInvoicePrint } from "./print.js";
import { invoiceShareContext, openInvoiceEmail, openInvoiceWhatsapp, shareInvoiceFile } from "./share.js";
import { startCompanion } from "./start.js";

if (typeof document === "undefined") {
  serveKeeper(/** @type {Parameters<typeof serveKeeper>[0]} */ (/** @type {unknown} */ (globalThis)));
} else {
  registerInvoiceOutputs({
    openInvoiceWhatsapp,
    openInvoiceEmail,
    shareInvoiceFile,
    openInvoicePrint,
    invoiceShareContext,
  });
  startCompanion(document.currentScript?.textContent || "");
}
