import { describe, expect, it } from "vitest";
import { client, invoice } from "../../store/document/testSupport";
import type { Invoice } from "../../store/document/types";
import {
  countInvoices,
  filterEntries,
  indexInvoices,
  isOverdue,
  sortEntries,
  toSearchKey,
  utcToday,
  type SortOrder,
  type StatusFilter,
} from "./invoiceQueries";

const TODAY = "2026-03-05";

describe("the overdue notion of the invoices screen", () => {
  it.each([
    ["due yesterday with a cent left", "2026-03-04", 0.01, true],
    ["due today", "2026-03-05", 500, false],
    ["due tomorrow", "2026-03-06", 500, false],
    ["paid", "2026-01-01", 0, false],
    ["left below the tolerance", "2026-01-01", 0.00005, false],
    ["no due date", undefined, 500, false],
    ["an empty due date", "", 500, false],
    ["a due date written by a phone as null", null, 500, false],
  ])("%s", (_, dueDate, remaining, expected) => {
    expect(isOverdue(dueDate, remaining, TODAY)).toBe(expected);
  });

  it("takes today as the UTC calendar date, not the local one", () => {
    // 00:30 in a zone one hour ahead of UTC is still the previous day in UTC.
    expect(utcToday(new Date("2026-03-05T00:30:00+01:00"))).toBe("2026-03-04");
    expect(utcToday(new Date("2026-03-05T23:30:00-01:00"))).toBe("2026-03-06");
  });
});

const clients = [
  client("client-1", "Amal Bennani", { phone: "0612345678" }),
  client("client-2", "Youssef El Idrissi", { phone: "+212 6 98 76" }),
  client("client-1", "Duplicate id, never used"),
];

const invoices: Invoice[] = [
  invoice({
    id: "a",
    invoiceNumber: "FAC-2025-0001",
    clientId: "client-1",
    issueDate: "2026-03-01",
    total: 300,
    remainingAmount: 300,
    paymentStatus: "unpaid",
    dueDate: "2026-03-02",
  }),
  invoice({
    id: "b",
    invoiceNumber: "fac-2025-0002",
    clientId: "client-2",
    issueDate: "2026-02-10",
    total: 100,
    remainingAmount: 40,
    paymentStatus: "partial",
  }),
  invoice({
    id: "c",
    invoiceNumber: "DEV-7",
    clientId: "client-gone",
    issueDate: "2026-02-10",
    total: 300,
    remainingAmount: 0,
    paymentStatus: "paid",
  }),
  invoice({
    id: "d",
    invoiceNumber: "FAC-2026-0003",
    clientId: "client-2",
    issueDate: "2026-01-20",
    total: 100,
    remainingAmount: 100,
    paymentStatus: "unpaid",
    dueDate: "2026-03-05",
  }),
];

function results(search: string, filter: StatusFilter = "all", order: SortOrder = "recent"): string[] {
  const sorted = sortEntries(indexInvoices(invoices, clients), order);
  return filterEntries(sorted, toSearchKey(search), filter, TODAY).map((entry) => entry.invoice.id);
}

describe("counts, search and filters", () => {
  it("counts every invoice whatever the search, client-less ones included", () => {
    expect(countInvoices(invoices, TODAY)).toEqual({ all: 4, unpaid: 2, partial: 1, paid: 1, overdue: 1 });
    expect(countInvoices([], TODAY)).toEqual({ all: 0, unpaid: 0, partial: 0, paid: 0, overdue: 0 });
  });

  it.each([
    ["", ["a", "b", "c", "d"]],
    ["   ", ["a", "b", "c", "d"]],
    ["  FAC-2025 ", ["a", "b"]],
    ["amal", ["a"]],
    ["EL IDRISSI", ["b", "d"]],
    ["+212 6", ["b", "d"]],
    ["0612", ["a"]],
    ["dev-7", ["c"]],
    // A client-less invoice is found by its number only, never by a lost client's name.
    ["duplicate", []],
  ])("the search %j finds %j", (search, expected) => {
    expect(results(search)).toEqual(expected);
  });

  it("finds names and numbers whatever their accents and case, the typed text's included", () => {
    const accented = [client("h", "Hôtel Atlas", { phone: "0522" }), client("e", "École Tazi")];
    const list = [
      invoice({ id: "1", invoiceNumber: "FAC-1", clientId: "h" }),
      invoice({ id: "2", invoiceNumber: "Réf-2", clientId: "e" }),
      invoice({ id: "3", invoiceNumber: "FAC-3", clientId: "e" }),
    ];
    const found = (search: string) =>
      filterEntries(indexInvoices(list, accented), toSearchKey(search), "all", TODAY).map((entry) => entry.invoice.id);
    expect(found("Hotel")).toEqual(["1"]);
    expect(found("HÔTEL atlas")).toEqual(["1"]);
    expect(found("ecole tazi")).toEqual(["2", "3"]);
    expect(found("éCOLE")).toEqual(["2", "3"]);
    expect(found("ref-")).toEqual(["2"]);
  });

  it.each<[StatusFilter, string[]]>([
    ["unpaid", ["a", "d"]],
    ["partial", ["b"]],
    ["paid", ["c"]],
    ["overdue", ["a"]],
  ])("the filter %s", (filter, expected) => {
    expect(results("", filter)).toEqual(expected);
  });

  it("finds the first client of an id and shows phone-written names as text", () => {
    const odd = [{ ...client("client-9", ""), fullName: 42 as unknown as string, phone: null as unknown as string }];
    const [entry] = indexInvoices(
      [invoice({ id: "x", invoiceNumber: 7 as unknown as string, clientId: "client-9" })],
      odd,
    );
    expect(entry).toMatchObject({ numberKey: "7", nameKey: "42", phone: "" });
    expect(indexInvoices(invoices, clients)[0]?.client?.fullName).toBe("Amal Bennani");
  });
});

describe("orders", () => {
  it.each<[SortOrder, string[]]>([
    ["recent", ["a", "b", "c", "d"]],
    ["oldest", ["d", "b", "c", "a"]],
    // Equal totals keep the stored order under both amount orders.
    ["amount-desc", ["a", "c", "b", "d"]],
    ["amount-asc", ["b", "d", "a", "c"]],
    ["remaining-desc", ["a", "d", "b", "c"]],
  ])("%s", (order, expected) => {
    expect(results("", "all", order)).toEqual(expected);
  });

  it("counts a missing date or total as empty or 0 and keeps the stored order among equals", () => {
    const odd = [
      invoice({ id: "p", issueDate: undefined as unknown as string, total: undefined as unknown as number }),
      invoice({ id: "q", issueDate: "2026-01-01", total: 5 }),
      invoice({ id: "r", issueDate: null as unknown as string, total: 0 }),
    ];
    const order = (sort: SortOrder) => sortEntries(indexInvoices(odd, []), sort).map((entry) => entry.invoice.id);
    expect(order("recent")).toEqual(["q", "p", "r"]);
    expect(order("oldest")).toEqual(["p", "r", "q"]);
    expect(order("amount-asc")).toEqual(["p", "r", "q"]);
  });
});
