// Test support: one invoice of the working copy, as the sharing and printing tests start from.
export const testInvoice = (fields = {}) => ({
  id: "inv-1",
  invoiceNumber: "FAC-2026-0007",
  clientId: "cli-1",
  issueDate: "2026-03-01",
  dueDate: "",
  notes: "",
  lineItems: [{ id: "line-1", description: "Peinture", price: 1500.5, qty: 1 }],
  total: 1500.5,
  paidAmount: 500,
  remainingAmount: 1000.5,
  paymentStatus: "partial",
  ...fields,
});
