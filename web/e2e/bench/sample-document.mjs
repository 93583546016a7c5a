// A stored document shaped like the desktop's own: 1,000 invoices of four lines, 300 clients,
// the default settings. `revision` changes the text (the business name) without changing its
// size much, so every save writes something new.
import { defaultDocument } from "../default-document.mjs";

export function sampleDocument({ invoices = 1000, clients = 300, revision = 0 } = {}) {
  const clientList = Array.from({ length: clients }, (_, i) => ({
    id: `client-${i}`,
    fullName: `Client ${String(i).padStart(4, "0")}`,
    phone: "0612345678",
    city: "Rabat",
    address: "12 rue des Orangers, Rabat",
  }));
  const invoiceList = Array.from({ length: invoices }, (_, i) => {
    const day = String((i % 28) + 1).padStart(2, "0");
    const month = String((i % 12) + 1).padStart(2, "0");
    const lineItems = Array.from({ length: 4 }, (_, j) => {
      const price = 100 + ((i * 7 + j * 13) % 900) + 0.5;
      return {
        id: `line-${i}-${j}`,
        description: `Service ${(i * 3 + j) % 120}`,
        priceExpression: String(price),
        price,
        qty: (j % 3) + 1,
      };
    });
    const total = Math.round(lineItems.reduce((sum, l) => sum + l.price * l.qty, 0) * 100) / 100;
    const paid = i % 3 === 0 ? 50 : 0;
    return {
      id: `inv-${i}`,
      invoiceNumber: `FAC-2025-${String(i + 1).padStart(4, "0")}`,
      clientId: `client-${i % clients}`,
      issueDate: `2025-${month}-${day}`,
      dueDate: `2025-${month}-${day}`,
      lineItems,
      payments: paid
        ? [
            {
              id: `pay-${i}`,
              invoiceId: `inv-${i}`,
              amount: paid,
              method: "cash",
              createdAt: "2025-06-01T10:00:00.000Z",
            },
          ]
        : [],
      invoiceImages: [],
      totalHT: total,
      tvaAmount: 0,
      total,
      paidAmount: paid,
      remainingAmount: Math.round((total - paid) * 100) / 100,
      paymentStatus: paid ? "partial" : "unpaid",
      isSeen: true,
      createdAt: "2025-01-01T09:00:00.000Z",
      updatedAt: "2025-01-01T09:00:00.000Z",
    };
  });
  return {
    version: 1,
    settings: {
      ...defaultDocument().settings,
      businessName: `Atelier Quorix ${revision}`,
      city: "Rabat",
      phone: "0537000000",
      address: "Rabat",
      ice: "001234567000089",
      rc: "12345",
    },
    clients: clientList,
    services: [],
    invoices: invoiceList,
    nextInvoiceNumber: invoices + 1,
  };
}

// Run directly: writes the document's text to the file named by the first argument.
if (import.meta.url === `file://${process.argv[1]}`) {
  const { writeFileSync } = await import("node:fs");
  writeFileSync(process.argv[2], JSON.stringify(sampleDocument()));
}
