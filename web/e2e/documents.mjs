// Documents for the window's tests and benchmarks, written as the phone or an older version
// would store them: the desktop recomputes totals and orders when it loads them.

const pad = (value, width) => String(value).padStart(width, "0");

export function clientRecord(index) {
  return {
    id: `client-${index}`,
    fullName: `Client ${pad(index, 4)}`,
    phone: `06${pad(index * 7919 % 100000000, 8)}`,
    city: index % 3 === 0 ? "Fès" : "Rabat",
    address: index % 4 === 0 ? "" : `${index} rue des Orangers`,
  };
}

export function invoiceRecord(index, clientCount, { dueDate, paid = 0 } = {}) {
  const id = `inv-${index}`;
  const month = pad((index % 12) + 1, 2);
  const day = pad((index % 28) + 1, 2);
  const lineItems = Array.from({ length: 4 }, (_, j) => {
    const price = 100 + ((index * 7 + j * 13) % 900) + 0.5;
    return { id: `line-${index}-${j}`, description: `Service ${(index * 3 + j) % 120}`, priceExpression: String(price), price, qty: (j % 3) + 1 };
  });
  const payments = paid > 0
    ? [{ id: `pay-${index}`, invoiceId: id, amount: paid, method: "cash", createdAt: "2025-06-01T10:00:00.000Z" }]
    : [];
  const invoice = {
    id,
    invoiceNumber: `FAC-2025-${pad(index + 1, 4)}`,
    clientId: `client-${index % clientCount}`,
    issueDate: `2025-${month}-${day}`,
    lineItems,
    payments,
    invoiceImages: [],
    isSeen: false,
    createdAt: "2025-01-01T09:00:00.000Z",
    updatedAt: "2025-01-01T09:00:00.000Z",
  };
  if (dueDate) invoice.dueDate = dueDate;
  return invoice;
}

/** A realistic large document: a third of the invoices partly paid, the rest unpaid. */
export function largeDocument(invoiceCount, clientCount) {
  return {
    version: 1,
    settings: {},
    clients: Array.from({ length: clientCount }, (_, i) => clientRecord(i)),
    services: [],
    invoices: Array.from({ length: invoiceCount }, (_, i) =>
      invoiceRecord(i, clientCount, { paid: i % 3 === 0 ? 50 : 0, dueDate: i % 5 === 0 ? "2025-02-01" : undefined })),
    nextInvoiceNumber: invoiceCount + 1,
  };
}

/** Stores a document through the host and reloads the page on a location, so it loads it. */
export async function openWithDocument(driver, inPage, origin, document, path) {
  await inPage(driver, `return __QUORIX_SHELL__.invoke("write_persisted_app_state", { appStateJson: arguments[0] })`, JSON.stringify(document));
  await driver.get(`${origin}${path}`);
}
