// A stored invoice, its client and settings for the print tests and benchmark.
import { defaultSettings } from "../store/document/defaults";
import { computeInvoiceTotals } from "../store/document/rules";
import { invoice } from "../store/document/testSupport";
import type { Client, Invoice, LineItem, Settings } from "../store/document/types";

export const PRINT_DAY = new Date(2026, 2, 5, 10, 0, 0);

export function printLines(count: number): LineItem[] {
  return Array.from({ length: count }, (_, index) => ({
    id: `line-${index + 1}`,
    description: `Prestation ${index + 1}`,
    priceExpression: String(100 + index),
    price: 100 + index,
    qty: index % 3 === 0 ? 2 : 1,
    ...(index % 4 === 0 ? { unit: "h" } : {}),
    ...(index % 5 === 0 ? { note: "sur site" } : {}),
  }));
}

/** An everyday invoice of ten one-line services, one with a quantity and a unit. */
export function tenLineInvoice(fields: Partial<Invoice> = {}): Invoice {
  const lineItems: LineItem[] = Array.from({ length: 10 }, (_, index) => ({
    id: `line-${index + 1}`,
    description: `Prestation ${index + 1}`,
    priceExpression: String(100 + index),
    price: 100 + index,
    qty: index === 0 ? 3 : 1,
    ...(index === 0 ? { unit: "h" } : {}),
  }));
  return printInvoiceFixture({ notes: undefined, lineItems, ...fields });
}

export function printInvoiceFixture(fields: Partial<Invoice> = {}, lineCount = 3): Invoice {
  const base = invoice({
    id: "inv-1",
    invoiceNumber: "FAC-2026-0042",
    issueDate: "2026-03-05",
    dueDate: "2026-04-04",
    notes: "Merci de régler par virement.",
    lineItems: printLines(lineCount),
    createdAt: "2026-03-05T09:00:00.000Z",
    updatedAt: "2026-03-05T09:00:00.000Z",
    ...fields,
  });
  return { ...base, ...computeInvoiceTotals(base), ...fields };
}

export function printClient(fields: Partial<Client> = {}): Client {
  return {
    id: "client-1",
    fullName: "Atelier Bennani",
    phone: "0612345678",
    city: "Fès",
    address: "12 rue des Potiers",
    ...fields,
  };
}

export function printSettings(fields: Partial<Settings> = {}): Settings {
  return {
    ...defaultSettings,
    businessName: "Menuiserie Alami",
    address: "5 avenue Hassan II",
    city: "Rabat",
    phone: "0537000000",
    ice: "001234567000089",
    rc: "RC-45821",
    ...fields,
  };
}
