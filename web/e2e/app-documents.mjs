// Stored documents for the window's tests and benchmarks, and the way to put one in the store.
import { inPage, waitForFrame, APP_ORIGIN } from "./harness.mjs";

const settings = {
  businessName: "Atelier Test",
  city: "Casablanca",
  phone: "0522000000",
  address: "",
  email: "",
  ice: "",
  rc: "",
  invoicePrefix: "FAC",
  reminderDays: 7,
  language: "fr",
  theme: "light",
  paperMode: false,
  tamponStyle: false,
  paperSize: "A4",
  printTemplateId: "template-1",
  footerNote: "",
  showIce: true,
  showRc: true,
  showAddress: true,
  watermark: "",
};

export function client(id, fullName, extra = {}) {
  return { id, fullName, phone: "0612345678", city: "Rabat", address: "Rue 1", createdAt: "2026-01-01T09:00:00.000Z", ...extra };
}

/** An invoice of one line at the given price, with the given amount already paid. */
export function invoice(id, clientId, price, paid = 0, issueDate = "2026-03-01") {
  const payments = paid > 0 ? [{ id: `pay-${id}`, invoiceId: id, amount: paid, method: "cash", createdAt: "2026-03-02T10:00:00.000Z" }] : [];
  return {
    id,
    invoiceNumber: `FAC-2026-${id}`,
    clientId,
    issueDate,
    lineItems: [{ id: `line-${id}`, description: "Travail", priceExpression: String(price), price, qty: 1 }],
    payments,
    invoiceImages: [],
    totalHT: price,
    tvaAmount: 0,
    total: price,
    paidAmount: paid,
    remainingAmount: price - paid,
    paymentStatus: paid >= price ? "paid" : paid > 0 ? "partial" : "unpaid",
    isSeen: false,
    createdAt: "2026-03-01T09:00:00.000Z",
    updatedAt: "2026-03-01T09:00:00.000Z",
  };
}

export function appDocument({ clients = [], invoices = [], settings: extra = {} } = {}) {
  return { version: 1, settings: { ...settings, ...extra }, clients, services: [], invoices, nextInvoiceNumber: invoices.length + 1 };
}

/** A document of realistic size: invoices of four lines spread over the clients. */
export function largeDocument(invoiceCount, clientCount) {
  const clients = Array.from({ length: clientCount }, (_, i) =>
    client(`client-${i}`, `Client ${String(i).padStart(4, "0")}`, { city: ["Rabat", "Casablanca", "Fès"][i % 3] }),
  );
  const invoices = Array.from({ length: invoiceCount }, (_, i) => {
    const lines = Array.from({ length: 4 }, (_, j) => {
      const price = 100 + ((i * 7 + j * 13) % 900);
      return { id: `line-${i}-${j}`, description: `Service ${(i * 3 + j) % 120}`, priceExpression: String(price), price, qty: 1 };
    });
    const total = lines.reduce((sum, line) => sum + line.price, 0);
    const entry = invoice(`inv-${i}`, `client-${i % clientCount}`, 0, 0, `2025-${String((i % 12) + 1).padStart(2, "0")}-10`);
    const paid = i % 3 === 0 ? 50 : 0;
    return {
      ...entry,
      invoiceNumber: `FAC-2025-${String(i + 1).padStart(4, "0")}`,
      lineItems: lines,
      payments: paid ? [{ id: `pay-${i}`, invoiceId: entry.id, amount: paid, method: "cash", createdAt: "2025-06-01T10:00:00.000Z" }] : [],
      totalHT: total,
      total,
      paidAmount: paid,
      remainingAmount: total - paid,
      paymentStatus: paid ? "partial" : "unpaid",
    };
  });
  return appDocument({ clients, invoices });
}

/** Replaces the stored document through the host, then opens the path on a fresh page. A page
 * still loading may write its own document over ours, so the write is repeated until it holds. */
export async function openWithDocument(driver, document, path) {
  const text = JSON.stringify(document);
  for (let attempt = 0; ; attempt += 1) {
    await inPage(driver, `await __QUORIX_SHELL__.invoke("write_persisted_app_state", { appStateJson: arguments[0] });`, text);
    await driver.get(`${APP_ORIGIN}${path}`);
    await waitForFrame(driver);
    const stored = await storedDocument(driver);
    if (stored.clients.length === document.clients.length && stored.invoices.length === document.invoices.length) return;
    if (attempt === 5) throw new Error("the stored document was replaced by the page's own");
  }
}

export async function storedDocument(driver) {
  const text = await inPage(driver, `return __QUORIX_SHELL__.invoke("read_persisted_app_state");`);
  return JSON.parse(text);
}
