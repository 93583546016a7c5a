import { describe, expect, it } from "vitest";
import { client, invoice } from "../../store/document/testSupport";
import { cachedCounts, cachedEntries, cachedSort } from "./queryCache";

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
