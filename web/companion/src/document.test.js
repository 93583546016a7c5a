import { afterEach, describe, expect, it, vi } from "vitest";
import { ensureServiceMemory, normalizeInvoice, normalizeState } from "./document.js";

const TIME = "2024-05-01T10:00:00.000Z";

function invoiceWith(fields) {
  return normalizeInvoice(fields, TIME);
}

describe("normalizeState", () => {
  afterEach(() => vi.useRealTimers());

  it("turns an empty or foreign value into an empty document", () => {
    const empty = {
      version: 1,
      settings: { businessName: "Quorix Telu", invoicePrefix: "FAC" },
      clients: [],
      services: [],
      invoices: [],
      nextInvoiceNumber: 1,
    };
    expect(normalizeState({})).toEqual(empty);
    expect(normalizeState([1, 2])).toEqual(empty);
    expect(normalizeState(null)).toEqual(empty);
    expect(Object.keys(normalizeState({ extra: 1 }))).toEqual([
      "version",
      "settings",
      "clients",
      "services",
      "invoices",
      "nextInvoiceNumber",
    ]);
  });

  it("keeps stored settings, filling only absent defaults, the two known keys first", () => {
    const { settings } = normalizeState({ settings: { theme: "x", businessName: "", invoicePrefix: "F" } });
    expect(settings).toEqual({ businessName: "", invoicePrefix: "F", theme: "x" });
    expect(Object.keys(settings)).toEqual(["businessName", "invoicePrefix", "theme"]);
  });

  it.each([
    [3, 5, 6],
    [9, 5, 9],
    [undefined, 0, 1],
    ["abc", 0, 1],
  ])("counter %s with %s invoices becomes %s", (stored, count, expected) => {
    const invoices = Array.from({ length: count }, (_, i) => ({ id: `inv-${i}`, issueDate: "2024-01-01" }));
    expect(normalizeState({ nextInvoiceNumber: stored, invoices }).nextInvoiceNumber).toBe(expected);
  });

  it("orders invoices newest first, keeping the stored order of equal dates", () => {
    const { invoices } = normalizeState({
      invoices: [
        { id: "a", issueDate: "2024-01-02" },
        { id: "b", issueDate: "2024-03-01" },
        { id: "c", issueDate: "2024-01-02" },
      ],
    });
    expect(invoices.map((invoice) => invoice.id)).toEqual(["b", "a", "c"]);
  });

  it("rebuilds clients with their own keys only, trimmed, without an address fallback", () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(TIME));
    const { clients } = normalizeState({
      clients: [{ id: 7, fullName: " Ali ", phone: 612, city: " Rabat", secret: 1 }, "text"],
    });
    expect(clients[0]).toEqual({ id: "7", fullName: "Ali", phone: "612", city: "Rabat", address: "", createdAt: TIME });
    expect(clients[1]).toMatchObject({ fullName: "", createdAt: TIME });
    expect(clients[1].id).toMatch(/^cli-/);
  });

  it("tolerates null entries in the lists of a stored document", () => {
    const state = normalizeState({
      clients: [null, { id: "c1", fullName: "A" }],
      services: [null],
      invoices: [
        { id: "i", lineItems: [null, { description: "x", price: 10 }], payments: [null, { amount: 5 }], total: 10 },
      ],
    });
    expect(state.clients.map((client) => client.id)).toEqual(["c1"]);
    expect(state.invoices[0].lineItems).toHaveLength(1);
    expect(state.invoices[0].paidAmount).toBe(5);
    expect(state.invoices[0].payments).toEqual([null, { amount: 5 }]);
  });
});

describe("normalizeInvoice", () => {
  it("derives a total of 0 from the lines and keeps a stored one", () => {
    const lineItems = [
      { price: 100, qty: 2 },
      { price: 50.5, qty: 1 },
    ];
    expect(invoiceWith({ total: 0, lineItems }).total).toBe(250.5);
    expect(invoiceWith({ total: 300, lineItems }).total).toBe(300);
  });

  it("takes a stored remaining amount of 0 and derives an absent one", () => {
    expect(invoiceWith({ total: 100, remainingAmount: 0 })).toMatchObject({
      remainingAmount: 0,
      paymentStatus: "paid",
    });
    expect(invoiceWith({ total: 100, paidAmount: 40 })).toMatchObject({
      remainingAmount: 60,
      paymentStatus: "partial",
    });
    expect(invoiceWith({ total: 100, remainingAmount: -5 }).remainingAmount).toBe(0);
  });

  it("derives the status again from the amounts", () => {
    expect(invoiceWith({ paymentStatus: "paid", remainingAmount: 20, paidAmount: 0 }).paymentStatus).toBe("unpaid");
  });

  it("makes a null entry an invoice of today with a new identifier", () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(TIME));
    const invoice = normalizeInvoice(null, TIME);
    vi.useRealTimers();
    expect(invoice).toMatchObject({
      invoiceNumber: "",
      clientId: "",
      issueDate: "2024-05-01",
      lineItems: [],
      total: 0,
      remainingAmount: 0,
      paymentStatus: "paid",
      createdAt: TIME,
    });
    expect(invoice.id).toMatch(/^inv-/);
  });

  it("passes unknown keys through and keeps a date-time issue date as it stands", () => {
    const invoice = invoiceWith({ tvaRate: 20, lastWhatsappSentAt: "x", issueDate: "2024-01-01T10:00:00+01:00" });
    expect(invoice).toMatchObject({ tvaRate: 20, lastWhatsappSentAt: "x", issueDate: "2024-01-01T10:00:00+01:00" });
  });

  it.each([
    [{ price: 150 }, { price: 150, priceExpression: "150" }],
    [
      { price: 0, priceExpression: "1 500,50" },
      { price: 1500.5, priceExpression: "1 500,50" },
    ],
    // A desktop expression without a stored price is read by the calculator, not digit by digit.
    [
      { price: 0, priceExpression: "2*150+40" },
      { price: 340, priceExpression: "2*150+40" },
    ],
    [
      { price: 0, priceExpression: "2*0" },
      { price: 0, priceExpression: "2*0" },
    ],
    [
      { price: 340, priceExpression: "2*150+40" },
      { price: 340, priceExpression: "2*150+40" },
    ],
    [{ qty: 0 }, { qty: 1 }],
    [{ qty: -2 }, { qty: 1 }],
    [{ qty: "abc" }, { qty: 1 }],
    [{ qty: "2.5" }, { qty: 2.5 }],
    [{ description: " keep " }, { description: " keep " }],
  ])("rebuilds the line %j", (line, expected) => {
    const [rebuilt] = invoiceWith({ lineItems: [{ ...line, extra: 1 }] }).lineItems;
    expect(rebuilt).toMatchObject(expected);
    expect(Object.keys(rebuilt)).toEqual(["id", "description", "priceExpression", "price", "qty", "unit", "note"]);
  });
});

describe("ensureServiceMemory", () => {
  it("keeps the first service of a key under its own name and drops blank names", () => {
    const services = ensureServiceMemory(
      [
        { id: "s1", name: "Caf\u00e9", defaultPrice: 10 },
        { id: "s2", name: "cafe ", defaultPrice: 20 },
        { id: "s3", name: "   " },
      ],
      [],
    );
    expect(services.map((service) => [service.id, service.name])).toEqual([["s1", "Caf\u00e9"]]);
  });

  it("adds one service per new description, priced by the newest invoice", () => {
    const { services } = normalizeState({
      services: [{ id: "s1", name: "Conseil", defaultPrice: 90 }],
      invoices: [
        { issueDate: "2024-01-01", lineItems: [{ description: "Pose", price: 100 }] },
        {
          issueDate: "2024-02-01",
          lineItems: [
            { description: "pose ", price: 120, unit: "h" },
            { description: "CONSEIL", price: 1 },
          ],
        },
      ],
    });
    expect(services.map((service) => [service.name, service.defaultPrice, service.defaultUnit])).toEqual([
      ["Conseil", 90, ""],
      ["pose", 120, "h"],
    ]);
  });
});
