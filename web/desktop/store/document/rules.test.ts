import { describe, expect, it } from "vitest";
import { roundMoney } from "./money";
import {
  applyInvoiceList,
  cleanLineItems,
  computeInvoiceTotals,
  formatInvoiceNumber,
  lineAmount,
  lineQuantity,
  rememberServices,
  sortInvoices,
} from "./rules";
import { createTestEnv, documentWith, invoice, line } from "./testSupport";
import type { Invoice, Service } from "./types";

describe("roundMoney", () => {
  it.each([
    [1.005, 1],
    [1.255, 1.25],
    [0.125, 0.13],
    [-0.125, -0.12],
    [0.1 + 0.2, 0.3],
    [2.675, 2.68],
    [12345.678, 12345.68],
    [-0.004, 0],
    [-0.005, 0],
    [0, 0],
  ])("%d gives %d, never -0", (value, expected) => {
    const rounded = roundMoney(value);
    expect(rounded).toBe(expected);
    expect(Object.is(rounded, -0)).toBe(false);
  });
});

describe("formatInvoiceNumber", () => {
  const today = new Date(2027, 5, 1);
  it.each([
    ["FAC", 7, "2026-01-01", "FAC-2026-0007"],
    ["FAC", 12345, "2026-01-01", "FAC-2026-12345"],
    ["", 7, "2026-01-01", "FAC-2026-0007"],
    ["DEV", 1, "2025-12-31", "DEV-2025-0001"],
    // An issue date that names no date takes today's year.
    ["FAC", 3, "", "FAC-2027-0003"],
    ["FAC", 3, "2026-02-30", "FAC-2027-0003"],
  ])("prefix %j, counter %d, date %j gives %s", (prefix, counter, date, expected) => {
    expect(formatInvoiceNumber(prefix, counter, date, today)).toBe(expected);
  });
});

describe("cleanLineItems", () => {
  const env = createTestEnv();
  it("drops empty lines, trims, floors prices at 0 and gives new ids", () => {
    const lines = cleanLineItems(
      [
        { description: "  ", priceExpression: "", price: 0 },
        { description: "", priceExpression: "5", price: 5 },
        { description: "\u00A0Peinture\n", priceExpression: " 2*3 ", price: 6, qty: 2, unit: " m2 ", note: "  " },
        { description: "Remise", priceExpression: "-3", price: -3 },
        { description: "Pose", priceExpression: "  ", price: 12.5 },
        { description: "Cadre", priceExpression: "", price: 1.005 },
      ],
      env,
    );
    expect(lines).toEqual([
      { id: "line-1", description: "", priceExpression: "5", price: 5, qty: 1 },
      { id: "line-2", description: "Peinture", priceExpression: "2*3", price: 6, qty: 2, unit: "m2" },
      { id: "line-3", description: "Remise", priceExpression: "-3", price: 0, qty: 1 },
      { id: "line-4", description: "Pose", priceExpression: "12.5", price: 12.5, qty: 1 },
      { id: "line-5", description: "Cadre", priceExpression: "1.005", price: 1, qty: 1 },
    ]);
  });
});

describe("line quantity and amount", () => {
  it.each([
    [2, 2],
    ["2", 2],
    [0, 1],
    [-1, 1],
    [undefined, 1],
    [null, 1],
    ["abc", 1],
    [Number.NaN, 1],
    [Number.POSITIVE_INFINITY, 1],
    [0.5, 0.5],
  ])("qty %j counts as %d", (qty, expected) => {
    expect(lineQuantity({ qty })).toBe(expected);
  });

  it("rounds price times quantity to the cent", () => {
    expect(lineAmount({ price: 33.335, qty: 3 })).toBe(100.01);
    expect(lineAmount({ price: "10", qty: "3" })).toBe(30);
  });
});

describe("computeInvoiceTotals", () => {
  const base = (fields: Partial<Invoice>) => invoice({ id: "x", ...fields });
  const pay = (amount: unknown) => ({ id: "p", invoiceId: "x", amount, method: "cash", createdAt: "" }) as never;
  it.each([
    [
      "no lines",
      base({}),
      { totalHT: 0, tvaAmount: 0, total: 0, paidAmount: 0, remainingAmount: 0, paymentStatus: "paid" },
    ],
    ["unpaid", base({ lineItems: [line(100)] }), { total: 100, remainingAmount: 100, paymentStatus: "unpaid" }],
    [
      "partial",
      base({ lineItems: [line(100)], payments: [pay(30)] }),
      { paidAmount: 30, remainingAmount: 70, paymentStatus: "partial" },
    ],
    [
      "paid in two",
      base({ lineItems: [line(100)], payments: [pay(30), pay(70)] }),
      { remainingAmount: 0, paymentStatus: "paid" },
    ],
    [
      "overpaid",
      base({ lineItems: [line(100)], payments: [pay(150)] }),
      { paidAmount: 150, remainingAmount: 0, paymentStatus: "paid" },
    ],
    ["proof only", base({ lineItems: [line(100)], paymentProofImage: {} as never }), { paymentStatus: "partial" }],
    [
      "TVA 20%",
      base({ lineItems: [line(100)], tvaEnabled: true, tvaRate: 20 }),
      { totalHT: 100, tvaAmount: 20, total: 120 },
    ],
    ["TVA off", base({ lineItems: [line(100)], tvaRate: 20 }), { tvaAmount: 0, total: 100 }],
    ["TVA without rate", base({ lineItems: [line(100)], tvaEnabled: true }), { tvaAmount: 0, total: 100 }],
    [
      "TVA rounding",
      base({ lineItems: [line(33.33)], tvaEnabled: true, tvaRate: 7 }),
      { tvaAmount: 2.33, total: 35.66 },
    ],
    ["cents add exactly", base({ lineItems: [line(0.1), line(0.2)] }), { totalHT: 0.3, total: 0.3 }],
    [
      "amounts as texts",
      base({ lineItems: [line("40" as never)], payments: [pay("10")], tvaEnabled: true, tvaRate: "10" as never }),
      { totalHT: 40, tvaAmount: 4, total: 44, paidAmount: 10, remainingAmount: 34 },
    ],
    [
      "non-finite amounts",
      base({ lineItems: [line(Number.NaN)], payments: [pay(null)] }),
      { total: 0, paidAmount: 0, paymentStatus: "paid" },
    ],
  ])("%s", (_, source, expected) => {
    const totals = computeInvoiceTotals(source);
    expect(totals).toMatchObject(expected);
    for (const value of Object.values(totals)) expect(Object.is(value, -0)).toBe(false);
  });
});

describe("sortInvoices", () => {
  it("puts the latest issue date first and keeps equal dates in their order", () => {
    const list = [
      invoice({ id: "a", issueDate: "2026-01-02" }),
      invoice({ id: "b", issueDate: "2026-03-01" }),
      invoice({ id: "c", issueDate: "2026-01-02" }),
      invoice({ id: "d", issueDate: "2025-12-31" }),
    ];
    expect(sortInvoices(list).map((i) => i.id)).toEqual(["b", "a", "c", "d"]);
  });
});

describe("rememberServices", () => {
  const service = (name: string): Service => ({
    id: `srv-${name}`,
    name,
    defaultPrice: 1,
    defaultQty: 1,
    createdAt: "t",
  });

  it("adds one service per new description (first line wins) in French order", () => {
    const env = createTestEnv();
    const services = rememberServices(
      [service("Zinc"), service("Électricité")],
      [
        invoice({
          id: "1",
          createdAt: "2026-01-01T00:00:00.000Z",
          lineItems: [
            line(100, "Peinture", { unit: "m2" }),
            line(80, "  peinture "),
            line(5, "élagage"),
            line(9, "électricité"),
            line(1, "   "),
          ],
        }),
      ],
      env,
    );
    expect(services.map((s) => s.name)).toEqual(["élagage", "Électricité", "Peinture", "Zinc"]);
    expect(services.find((s) => s.name === "Peinture")).toEqual({
      id: "srv-1",
      name: "Peinture",
      defaultPrice: 100,
      defaultQty: 1,
      defaultUnit: "m2",
      createdAt: "2026-01-01T00:00:00.000Z",
    });
  });

  it("never changes a remembered service", () => {
    const existing = { ...service("Peinture"), defaultPrice: 50 };
    const services = rememberServices(
      [existing],
      [invoice({ id: "1", lineItems: [line(99, "PEINTURE")] })],
      createTestEnv(),
    );
    expect(services).toEqual([existing]);
  });
});

describe("applyInvoiceList", () => {
  it("recomputes every invoice's totals, sorts, and remembers services", () => {
    const env = createTestEnv();
    const stale = invoice({ id: "old", issueDate: "2025-01-01", lineItems: [line(10)], total: 999 });
    const fresh = invoice({ id: "new", issueDate: "2026-01-01", lineItems: [line(20, "Pose")] });
    const state = applyInvoiceList(documentWith({ nextInvoiceNumber: 9 }), [stale, fresh], env);
    expect(state.invoices.map((i) => [i.id, i.total])).toEqual([
      ["new", 20],
      ["old", 10],
    ]);
    expect(state.services.map((s) => s.name)).toEqual(["Pose", "Travail"]);
    expect(state.nextInvoiceNumber).toBe(9);
  });
});
