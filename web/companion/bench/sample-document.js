// A stored document of the size a busy shop reaches: 300 clients, 1,000 invoices of three
// lines each, with payments, as the desktop writes them.
export function sampleDocument({ clients = 300, invoices = 1000 } = {}) {
  const clientList = Array.from({ length: clients }, (_, i) => ({
    id: `client-${i}`,
    fullName: `Client ${i} El Idrissi`,
    phone: `06 ${String(10 + (i % 90))} ${String(i).padStart(2, "0")} 00 00`,
    city: ["Casablanca", "Rabat", "Fes", "Tanger"][i % 4],
    address: "Rue 1",
    createdAt: new Date(Date.UTC(2023, 0, 1 + (i % 365))).toISOString(),
  }));
  const invoiceList = Array.from({ length: invoices }, (_, i) => {
    const lineItems = Array.from({ length: 3 }, (__, j) => ({
      id: `line-${i}-${j}`,
      description: `Prestation ${(i * 3 + j) % 120}`,
      priceExpression: String(100 + j),
      price: 100 + j,
      qty: 1 + j,
      unit: "u",
    }));
    const total = lineItems.reduce((sum, line) => sum + line.price * line.qty, 0);
    const paid = i % 3 === 0 ? total : 0;
    return {
      id: `inv-${i}`,
      invoiceNumber: `FAC-2024-${String(i + 1).padStart(4, "0")}`,
      clientId: `client-${i % clients}`,
      issueDate: new Date(Date.UTC(2024, 0, 1 + (i % 360))).toISOString().slice(0, 10),
      lineItems,
      payments: paid
        ? [
            {
              id: `pay-${i}`,
              invoiceId: `inv-${i}`,
              amount: paid,
              method: "cash",
              createdAt: "2024-06-01T00:00:00.000Z",
            },
          ]
        : [],
      invoiceImages: [],
      totalHT: total,
      tvaAmount: 0,
      total,
      paidAmount: paid,
      remainingAmount: total - paid,
      paymentStatus: paid ? "paid" : "unpaid",
      isSeen: true,
      createdAt: "2024-01-01T00:00:00.000Z",
      updatedAt: "2024-01-01T00:00:00.000Z",
    };
  });
  return {
    version: 1,
    settings: { businessName: "Atelier Nour", invoicePrefix: "FAC" },
    clients: clientList,
    services: [],
    invoices: invoiceList,
    nextInvoiceNumber: invoices + 1,
  };
}
