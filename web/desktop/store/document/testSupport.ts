// Deterministic clock, identifiers and documents for the store's tests and benchmark.
import { createDefaultAppState } from "./defaults";
import type { DocumentEnv, IdPrefix } from "./env";
import type { AppState, Client, Invoice, LineItem } from "./types";

export interface TestEnv extends DocumentEnv {
  setNow(iso: string | Date): void;
  advance(ms: number): void;
}

export function createTestEnv(start: string | Date = "2026-03-05T10:00:00.000Z"): TestEnv {
  let now = new Date(start);
  const counters = new Map<string, number>();
  return {
    now: () => new Date(now),
    newId(prefix: IdPrefix) {
      const next = (counters.get(prefix) ?? 0) + 1;
      counters.set(prefix, next);
      return `${prefix}-${next}`;
    },
    setNow(value) {
      now = new Date(value);
    },
    advance(ms) {
      now = new Date(now.getTime() + ms);
    },
  };
}

export function line(price: number, description = "Travail", extra: Partial<LineItem> = {}): LineItem {
  return { id: `line-${description}-${price}`, description, priceExpression: String(price), price, qty: 1, ...extra };
}

export function invoice(fields: Partial<Invoice> & { id: string }): Invoice {
  return {
    invoiceNumber: `FAC-2026-${fields.id}`,
    clientId: "client-1",
    issueDate: "2026-03-01",
    lineItems: [],
    payments: [],
    invoiceImages: [],
    totalHT: 0,
    tvaAmount: 0,
    total: 0,
    paidAmount: 0,
    remainingAmount: 0,
    paymentStatus: "paid",
    isSeen: false,
    createdAt: "2026-03-01T09:00:00.000Z",
    updatedAt: "2026-03-01T09:00:00.000Z",
    ...fields,
  };
}

export function client(id: string, fullName: string, extra: Partial<Client> = {}): Client {
  return { id, fullName, phone: "0612345678", city: "Rabat", address: "Rabat", ...extra };
}

export function documentWith(fields: Partial<AppState>): AppState {
  return { ...createDefaultAppState(), ...fields };
}

/** A large, realistic document: many invoices with lines and payments, many clients. */
export function largeDocument(invoiceCount: number, clientCount: number): AppState {
  const clients = Array.from({ length: clientCount }, (_, i) =>
    client(`client-${i}`, `Client ${String(i).padStart(4, "0")}`),
  );
  const invoices = Array.from({ length: invoiceCount }, (_, i) => {
    const day = String((i % 28) + 1).padStart(2, "0");
    const month = String((i % 12) + 1).padStart(2, "0");
    const lineItems = Array.from({ length: 4 }, (_, j) =>
      line(100 + ((i * 7 + j * 13) % 900) + 0.5, `Service ${(i * 3 + j) % 120}`, {
        id: `line-${i}-${j}`,
        qty: (j % 3) + 1,
        unit: j % 2 ? "h" : undefined,
      }),
    );
    return invoice({
      id: `inv-${i}`,
      invoiceNumber: `FAC-2025-${String(i + 1).padStart(4, "0")}`,
      clientId: `client-${i % clientCount}`,
      issueDate: `2025-${month}-${day}`,
      lineItems,
      payments:
        i % 3 === 0
          ? [
              {
                id: `pay-${i}`,
                invoiceId: `inv-${i}`,
                amount: 50,
                method: "cash",
                createdAt: "2025-06-01T10:00:00.000Z",
              },
            ]
          : [],
      notes: i % 5 === 0 ? "Merci" : undefined,
    });
  });
  return documentWith({ clients, invoices, nextInvoiceNumber: invoiceCount + 1 });
}
