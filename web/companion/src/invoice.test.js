import { describe, expect, it } from "vitest";
import { buildInvoice, buildInvoiceNumber, formTotal, lineFromRow, nextCounter, validRows } from "./invoice.js";

describe("buildInvoiceNumber", () => {
  it.each([
    ["FAC", "2024-12-31", 12, "FAC-2024-0012"],
    ["FAC", "2024-12-31", 12345, "FAC-2024-12345"],
    ["", "2025-01-01", 1, "FAC-2025-0001"],
    [" F ", "2025-01-01", 7, " F -2025-0007"],
  ])("prefix %j, date %s, counter %s gives %s", (prefix, date, counter, expected) => {
    expect(buildInvoiceNumber(prefix, date, counter)).toBe(expected);
  });

  it("takes the counter from the copy, at least 1", () => {
    expect(nextCounter({ nextInvoiceNumber: 0 })).toBe(1);
    expect(nextCounter({ nextInvoiceNumber: "12" })).toBe(12);
    expect(nextCounter(null)).toBe(1);
  });
});

describe("rows to lines", () => {
  const rows = [
    { id: "r1", description: " Pose ", qty: 2, unit: " h ", amountText: " 150 " },
    { id: "r2", description: "", qty: 1, unit: "", amountText: "150" },
    { id: "r3", description: "Rien", qty: 0, unit: "", amountText: "0" },
  ];

  it("keeps rows with a description and an amount, while every row counts in the total shown", () => {
    expect(validRows(rows).map((row) => row.id)).toEqual(["r1"]);
    expect(formTotal(rows)).toBe(450);
  });

  it("writes the amount text as typed and a positive quantity", () => {
    const line = lineFromRow({ ...rows[0], qty: -1 });
    expect(line).toMatchObject({ description: "Pose", priceExpression: " 150 ", price: 150, qty: 1, unit: "h" });
    expect(Object.keys(lineFromRow({ ...rows[0], unit: "" }))).toEqual([
      "id",
      "description",
      "priceExpression",
      "price",
      "qty",
    ]);
  });

  it("builds an unpaid invoice whose totals are the plain sum of its lines", () => {
    const lines = [lineFromRow(rows[0]), lineFromRow({ ...rows[0], amountText: "10,005", qty: 1 })];
    const invoice = buildInvoice({
      number: "FAC-2024-0001",
      clientId: "cli-1",
      issueDate: "2024-01-01",
      dueDate: "",
      notes: "  ",
      lines,
      createdAt: "T",
    });
    expect(Object.keys(invoice)).toEqual([
      "id",
      "invoiceNumber",
      "clientId",
      "issueDate",
      "dueDate",
      "lineItems",
      "payments",
      "invoiceImages",
      "total",
      "paidAmount",
      "remainingAmount",
      "paymentStatus",
      "isSeen",
      "createdAt",
      "updatedAt",
      "tvaEnabled",
      "tvaRate",
      "totalHT",
      "tvaAmount",
    ]);
    expect(invoice).toMatchObject({
      total: 310.01,
      totalHT: 310.01,
      remainingAmount: 310.01,
      paidAmount: 0,
      paymentStatus: "unpaid",
    });
  });
});
