import { describe, expect, it } from "vitest";
import { createDefaultAppState, DEFAULT_FOOTER_NOTE } from "./defaults";
import { migrateAppState, migrateClient, migrateService } from "./migrate";
import { serializeAppState } from "../documentText";
import { createTestEnv, largeDocument } from "./testSupport";
import { computeInvoiceTotals } from "./rules";
import type { Invoice } from "./types";

const env = createTestEnv("2026-03-05T10:00:00.000Z");
const migrate = (raw: unknown) => migrateAppState(raw, env);

describe("migrateAppState", () => {
  it.each([undefined, null, false, 0, ""])("gives the defaults for %j", (raw) => {
    expect(migrate(raw)).toEqual(createDefaultAppState());
  });

  it.each([5, [], "text", true])("refuses %j, which is no document", (raw) => {
    expect(() => migrate(raw)).toThrow();
  });

  it("normalises an old, partial document", () => {
    const state = migrate({
      version: 0,
      legacyKey: true,
      settings: { businessName: "Atelier", paperSize: "", footerNote: null, customFlag: "kept" },
      clients: [{ id: "c1", fullName: "Amal", city: "Rabat", address: "", extra: 1 }],
      services: [{ id: "s1", name: "Zinc", defaultUnit: "  ", defaultNote: " note " }],
      invoices: [
        {
          id: "i1",
          clientId: "c1",
          issueDate: "2026-01-05",
          lineItems: [
            { description: "Peinture", price: 100, qty: 2, unit: "", note: " " },
            { description: "Pose", price: "40" },
          ],
          total: 999,
          customInvoiceKey: "kept",
        },
        { id: "i2", clientId: "c1", issueDate: "2026-02-01", payments: [{ id: "p", amount: 10 }] },
      ],
      nextInvoiceNumber: 1,
    });
    expect(Object.keys(state).sort()).toEqual([
      "clients",
      "invoices",
      "nextInvoiceNumber",
      "services",
      "settings",
      "version",
    ]);
    expect(state.version).toBe(1);
    expect(state.settings).toMatchObject({
      businessName: "Atelier",
      paperSize: "A4",
      printTemplateId: "template-1",
      footerNote: DEFAULT_FOOTER_NOTE,
      showIce: true,
      watermark: "",
      reminderDays: 7,
      customFlag: "kept",
    });
    expect(state.clients).toEqual([{ id: "c1", fullName: "Amal", phone: "", city: "Rabat", address: "Rabat" }]);
    expect(state.invoices.map((i) => i.id)).toEqual(["i2", "i1"]);
    const [i2, i1] = state.invoices;
    expect(i1).toMatchObject({ total: 240, remainingAmount: 240, paymentStatus: "unpaid", customInvoiceKey: "kept" });
    expect(i1?.lineItems).toEqual([
      { id: "line-1", description: "Peinture", priceExpression: "100", price: 100, qty: 2 },
      { id: "line-2", description: "Pose", priceExpression: "40", price: 40, qty: 1 },
    ]);
    expect(i1?.createdAt).toBe("2026-03-05T10:00:00.000Z");
    expect(i2).toMatchObject({ lineItems: [], invoiceImages: [], total: 0, paidAmount: 10, paymentStatus: "paid" });
    expect(state.services.map((s) => s.name)).toEqual(["Peinture", "Pose", "Zinc"]);
    expect(state.services.find((s) => s.name === "Zinc")).toEqual({
      id: "s1",
      name: "Zinc",
      defaultPrice: 0,
      defaultQty: 1,
      defaultNote: "note",
      createdAt: "2026-03-05T10:00:00.000Z",
    });
    expect(state.nextInvoiceNumber).toBe(3);
  });

  it.each([
    [3, 5, 6],
    [40, 5, 40],
    [0, 0, 1],
    ["12", 0, 12],
    ["abc", 2, 3],
    [null, 0, 1],
  ])("stored counter %j with %d invoices loads as %d", (stored, count, expected) => {
    const invoices = Array.from({ length: count }, (_, i) => ({ id: `i${i}`, issueDate: "2026-01-01" }));
    expect(migrate({ invoices, nextInvoiceNumber: stored }).nextInvoiceNumber).toBe(expected);
  });

  it.each([
    ["paperSize missing", {}, { paperSize: "A4" }],
    ["footer empty stays empty", { footerNote: "" }, { footerNote: "" }],
    ["footer null gets the default", { footerNote: null }, { footerNote: DEFAULT_FOOTER_NOTE }],
    [
      "flags false stay false",
      { showIce: false, showRc: false, showAddress: false },
      { showIce: false, showRc: false, showAddress: false },
    ],
    ["other keys taken as they are", { city: null, tamponStyle: true }, { city: null, tamponStyle: true }],
  ])("settings: %s", (_, settings, expected) => {
    expect(migrate({ settings }).settings).toMatchObject(expected);
  });

  it("reads numbers written as texts or non-finite values before any arithmetic", () => {
    const state = migrate({
      invoices: [
        {
          id: "i",
          issueDate: "2026-01-01",
          lineItems: [
            { description: "A", price: "12.5", qty: "2" },
            { description: "B", price: "abc", priceExpression: "", qty: "x" },
          ],
          payments: [{ id: "p", amount: "5" }],
        },
      ],
      services: [{ id: "s", name: "S", defaultPrice: "7", defaultQty: "nope" }],
    });
    const [inv] = state.invoices;
    expect(inv?.lineItems.map((l) => [l.price, l.qty, l.priceExpression])).toEqual([
      [12.5, 2, "12.5"],
      [0, 1, "0"],
    ]);
    expect(inv).toMatchObject({ totalHT: 25, paidAmount: 5, remainingAmount: 20, paymentStatus: "partial" });
    expect(state.services.find((s) => s.id === "s")).toMatchObject({ defaultPrice: 7, defaultQty: 1 });
  });

  it("never lets a phone's keys reach prototypes", () => {
    const text =
      '{"settings":{"__proto__":{"polluted":true},"businessName":"X"},' +
      '"invoices":[{"id":"i","issueDate":"2026-01-01","__proto__":{"polluted":true},' +
      '"payments":[{"id":"p","amount":1,"__proto__":{"polluted":true}}]}]}';
    const state = migrate(JSON.parse(text));
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
    expect((state.settings as Record<string, unknown>).polluted).toBeUndefined();
    expect((state.invoices[0] as Record<string, unknown>).polluted).toBeUndefined();
    expect((state.invoices[0]?.payments[0] as Record<string, unknown>).polluted).toBeUndefined();
    expect(Object.getPrototypeOf(state.settings)).toBe(Object.prototype);
  });

  it.each([
    ["invoices not a list", { invoices: {} }],
    ["clients not a list", { clients: "x" }],
    ["services not a list", { services: 3 }],
    ["a null invoice", { invoices: [null] }],
    ["a null client", { clients: [null] }],
    ["lineItems not a list", { invoices: [{ id: "i", lineItems: {} }] }],
    ["payments not a list", { invoices: [{ id: "i", payments: "x" }] }],
    ["a null payment", { invoices: [{ id: "i", payments: [null] }] }],
    ["a line description that is no text", { invoices: [{ id: "i", lineItems: [{ description: 5 }] }] }],
    ["a line unit that is no text", { invoices: [{ id: "i", lineItems: [{ description: "a", unit: {} }] }] }],
    ["a service name that is no text", { services: [{ id: "s", name: 4 }] }],
    [
      "issue dates that are no texts",
      {
        invoices: [
          { id: "a", issueDate: 1 },
          { id: "b", issueDate: "2026-01-01" },
        ],
      },
    ],
  ])("refuses a document with %s", (_, raw) => {
    expect(() => migrate(raw)).toThrow();
  });

  it("keeps a stored invoice already in its loaded form as it is, and loads any other as before", () => {
    const loaded = migrate(JSON.parse(serializeAppState(largeDocument(3, 2))));
    const stored = JSON.parse(serializeAppState(loaded));
    const again = migrate(stored);
    expect(again.invoices.every((invoice, i) => invoice === stored.invoices[i])).toBe(true);
    expect(serializeAppState(again)).toBe(serializeAppState(loaded));

    // Each a stored invoice loading changes: loaded as a copy, in the loaded form.
    const line = (extra: object) => ({
      id: "l",
      description: "Pose",
      priceExpression: "40",
      price: 40,
      qty: 1,
      ...extra,
    });
    // Totals right for one line of 40 and no payment: only what each case changes is to load.
    const base = { ...loaded.invoices[0], payments: [], lineItems: [line({})] } as Invoice;
    const invoice = (extra: object) => ({ ...base, ...computeInvoiceTotals(base), ...extra });
    expect(migrate({ ...stored, invoices: [invoice({})] }).invoices[0]).toEqual(invoice({}));
    const cases: Array<[string, object, (i: Invoice) => unknown, unknown]> = [
      [
        "a line's keys in another order",
        invoice({ lineItems: [Object.fromEntries(Object.entries(line({})).reverse())] }),
        (i) => Object.keys(i.lineItems[0]!),
        Object.keys(line({})),
      ],
      ["a unit with spaces", invoice({ lineItems: [line({ unit: " m² " })] }), (i) => i.lineItems[0]?.unit, "m²"],
      ["an empty note", invoice({ lineItems: [line({ note: "" })] }), (i) => "note" in i.lineItems[0]!, false],
      ["a price written as text", invoice({ lineItems: [line({ price: "40" })] }), (i) => i.lineItems[0]?.price, 40],
      [
        "an empty amount text",
        invoice({ lineItems: [line({ priceExpression: "" })] }),
        (i) => i.lineItems[0]?.priceExpression,
        "40",
      ],
      ["a line without id", invoice({ lineItems: [{ ...line({}), id: "" }] }), (i) => i.lineItems[0]?.id !== "", true],
      ["another key on a line", invoice({ lineItems: [line({ extra: 1 })] }), (i) => "extra" in i.lineItems[0]!, false],
      ["totals that disagree", invoice({ total: 1 }), (i) => i.total === 1, false],
      ["no payments", { ...invoice({}), payments: undefined }, (i) => i.payments, []],
      ["no update time", invoice({ updatedAt: "" }), (i) => i.updatedAt, env.now().toISOString()],
    ];
    for (const [what, raw, read, expected] of cases) {
      const [result] = migrate({ ...stored, invoices: [JSON.parse(JSON.stringify(raw))] }).invoices;
      expect(result, what).toBeDefined();
      expect(read(result as Invoice), what).toEqual(expected);
    }
  });

  it("is stable: loading its own output changes nothing", () => {
    const once = migrate(JSON.parse(serializeAppState(largeDocument(50, 10))));
    const twice = migrate(JSON.parse(serializeAppState(once)));
    expect(serializeAppState(twice)).toBe(serializeAppState(once));
  });
});

describe("migrateClient and migrateService", () => {
  it("keep exactly their seven keys", () => {
    expect(migrateClient({ id: "c", fullName: null, phone: 612345678, notes: "n", createdAt: "t", junk: 1 })).toEqual({
      id: "c",
      fullName: "",
      phone: "612345678",
      city: "",
      address: "",
      notes: "n",
      createdAt: "t",
    });
    expect(
      migrateService(
        { id: "s", name: "N", defaultPrice: 3, defaultQty: 0, defaultUnit: " h ", createdAt: "t", junk: 1 },
        env,
      ),
    ).toEqual({
      id: "s",
      name: "N",
      defaultPrice: 3,
      defaultQty: 0,
      defaultUnit: "h",
      createdAt: "t",
    });
  });
});
