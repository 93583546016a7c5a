// The clients screen's listing, totals and form rules, as plain functions over the document.
import { clientSearchTexts, searchKeyOf } from "../../store/document/searchFold";
import type { Client, ClientInput, Invoice } from "../../store/document/types";
import { textOf } from "../../store/document/values";

/** A value from the document shown as text: a phone may have written null or a number. */
export const shownText = textOf;

export interface ClientTotals {
  invoiceCount: number;
  totalInvoiced: number;
  amountDue: number;
}

const noInvoices: ClientTotals = Object.freeze({ invoiceCount: 0, totalInvoiced: 0, amountDue: 0 });

/** Totals of every client in one pass over the invoices, keyed by client id. */
export function totalsByClient(invoices: readonly Invoice[]): Map<string, ClientTotals> {
  const totals = new Map<string, ClientTotals>();
  for (const invoice of invoices) {
    let entry = totals.get(invoice.clientId);
    if (!entry) {
      entry = { invoiceCount: 0, totalInvoiced: 0, amountDue: 0 };
      totals.set(invoice.clientId, entry);
    }
    entry.invoiceCount += 1;
    entry.totalInvoiced += Number(invoice.total) || 0;
    entry.amountDue += Number(invoice.remainingAmount) || 0;
  }
  return totals;
}

export function totalsOf(totals: ReadonlyMap<string, ClientTotals>, clientId: string): ClientTotals {
  return totals.get(clientId) ?? noInvoices;
}

/** The clients in document order whose name, phone (as stored) or city holds the search. */
export function filterClients(clients: readonly Client[], search: string): Client[] {
  const key = searchKeyOf(search);
  if (key === "") return [...clients];
  return clients.filter((client) => {
    const folded = clientSearchTexts(client);
    return folded.name.includes(key) || shownText(client.phone).includes(key) || folded.city.includes(key);
  });
}

export function emptyListMessage(search: string): string {
  return search === "" ? "Aucun client pour l'instant." : "Aucun client trouvé.";
}

export interface ClientForm {
  fullName: string;
  phone: string;
  address: string;
  city: string;
  notes: string;
}

export const newClientForm: Readonly<ClientForm> = Object.freeze({
  fullName: "",
  phone: "",
  address: "",
  city: "Casablanca",
  notes: "",
});

export function clientFormOf(client: Client): ClientForm {
  return {
    fullName: shownText(client.fullName),
    phone: shownText(client.phone),
    address: shownText(client.address),
    city: shownText(client.city),
    notes: shownText(client.notes),
  };
}

/** A form is saved only with a name; its values then go to the store exactly as typed. */
export function canSaveClientForm(form: ClientForm): boolean {
  return form.fullName.trim() !== "";
}

export function clientInputOf(form: ClientForm): ClientInput {
  return { ...form };
}

export function blockedDeletionMessage(invoiceCount: number): string {
  return `Suppression bloquée: ${invoiceCount} facture(s) liée(s).`;
}
