import { describe, expect, it } from "vitest";
import { client, invoice } from "../../store/document/testSupport";
import type { Invoice } from "../../store/document/types";
import { widestAmountText } from "../shared/useAmountColumn";
import { countInvoices, indexInvoices, sortEntries, type InvoiceEntry, type SortOrder } from "./invoiceQueries";
import { cachedCounts, cachedEntries, cachedSort, cachedWidestTotal } from "./queryCache";

describe("derived lists kept between visits", () => {
  const invoices = [invoice({ id: "a", total: 5 }), invoice({ id: "b", total: 9 })];
  const clients = [client("client-1", "Amal")];

  it("answers the same lists for the same document lists, and new ones when a list changes", () => {
    const entries = cachedEntries(invoices, clients);
    expect(cachedEntries(invoices, clients)).toBe(entries);
    expect(cachedEntries(invoices, [client("client-1", "Amal B.")])[0]?.nameKey).toBe("amal b.");
    expect(cachedEntries([...invoices], clients)).not.toBe(entries);

    const byAmount = cachedSort(entries, "amount-desc");
    expect(byAmount.map((entry) => entry.invoice.id)).toEqual(["b", "a"]);
    expect(cachedSort(entries, "amount-desc")).toBe(byAmount);
    expect(cachedSort(entries, "amount-asc").map((entry) => entry.invoice.id)).toEqual(["a", "b"]);
  });

  it("keeps the entries of unchanged invoices and builds the changed one anew", () => {
    const before = cachedEntries(invoices, clients);
    const renumbered = invoice({ ...invoices[1]!, invoiceNumber: "FAC-2026-0042" });
    const after = cachedEntries([invoices[0]!, renumbered], clients);
    expect(after[0]).toBe(before[0]);
    expect(after[1]).not.toBe(before[1]);
    expect(after[1]?.numberKey).toBe("fac-2026-0042");
    // Another list of clients: every entry is built again with its client.
    expect(cachedEntries([invoices[0]!, renumbered], [client("client-1", "Badr")])[0]?.nameKey).toBe("badr");
  });

  it("counts again when the day changes", () => {
    const late = [invoice({ id: "c", dueDate: "2026-03-05", remainingAmount: 10, paymentStatus: "unpaid" })];
    expect(cachedCounts(late, "2026-03-05").overdue).toBe(0);
    expect(cachedCounts(late, "2026-03-06").overdue).toBe(1);
  });
});

describe("derived lists mended after a change to a few invoices", () => {
  const clients = [client("client-1", "Amal"), client("client-2", "Badr")];
  const today = "2026-03-05";
  const start = [
    invoice({ id: "a", issueDate: "2026-03-01", total: 50, remainingAmount: 50, paymentStatus: "unpaid" }),
    invoice({ id: "b", issueDate: "2026-02-01", total: 80, remainingAmount: 30, paymentStatus: "partial" }),
    invoice({ id: "c", issueDate: "2026-02-01", total: 80, dueDate: "2026-03-01", remainingAmount: 80 }),
    invoice({ id: "d", clientId: "client-2", issueDate: "2026-01-01", total: 990, paymentStatus: "paid" }),
  ];
  const change = (list: Invoice[], index: number, fields: Partial<Invoice>) =>
    list.map((item, i) => (i === index ? invoice({ ...item, ...fields }) : item));
  const changes: Array<[string, (list: Invoice[]) => Invoice[]]> = [
    ["a payment", (list) => change(list, 1, { remainingAmount: 0, paymentStatus: "paid" })],
    ["a payment on an overdue invoice", (list) => change(list, 2, { remainingAmount: 0, paymentStatus: "paid" })],
    ["a new total", (list) => change(list, 0, { total: 1200 })],
    ["the widest total lowered", (list) => change(list, 0, { total: 10 })],
    ["a new date in place", (list) => change(list, 3, { issueDate: "2026-01-15" })],
    ["a date that moves the invoice", (list) => change(list, 3, { issueDate: "2026-04-01" })],
    ["another client", (list) => change(list, 0, { clientId: "client-2", invoiceNumber: "FAC-2026-0100" })],
    ["an invoice removed", (list) => list.slice(1)],
  ];
  const orders: SortOrder[] = ["recent", "oldest", "amount-desc", "amount-asc", "remaining-desc"];
  const ids = (entries: readonly InvoiceEntry[]) => entries.map((entry) => entry.invoice.id);

  it("answers what the whole document gives, in every order", () => {
    let list = start;
    for (const order of orders) cachedSort(cachedEntries(list, clients), order);
    cachedCounts(list, today);
    cachedWidestTotal(list);
    for (const [name, changed] of changes) {
      list = changed(list);
      const fresh = indexInvoices(list, clients);
      const entries = cachedEntries(list, clients);
      expect(entries, name).toEqual(fresh);
      for (const order of orders)
        expect(ids(cachedSort(entries, order)), `${name}, ${order}`).toEqual(ids(sortEntries(fresh, order)));
      expect(cachedCounts(list, today), name).toEqual(countInvoices(list, today));
      expect(cachedWidestTotal(list), name).toBe(widestAmountText(list.map((item) => item.total)));
    }
  });
});
