// Test support: a small document as the server sends it, and the phone's changes the sync and
// keeper tests make on it.
export const storedInvoice = (id, fields = {}) => ({
  id,
  invoiceNumber: `FAC-2024-${id}`,
  clientId: "c1",
  issueDate: "2024-03-01",
  lineItems: [],
  total: 100,
  paidAmount: 0,
  remainingAmount: 100,
  ...fields,
});

export const STORED = {
  settings: { invoicePrefix: "FAC" },
  clients: [{ id: "c1", fullName: "Omar" }],
  invoices: [storedInvoice("0001")],
  nextInvoiceNumber: 2,
};

export const addClient = (name) => ({ type: "add-client", client: { name, phone: "", city: "" } });

export const markPaid = (invoiceId) => ({
  type: "mark-paid",
  invoiceId,
  invoiceNumber: `FAC-2024-${invoiceId}`,
  paymentId: "pay-1",
  paidAt: "2024-05-01T10:00:00.000Z",
});
