import { describe, expect, it } from "vitest";
import { documentWith, invoice } from "../store/document/testSupport";
import type { Service } from "../store/document/types";
import {
  addRow,
  applyService,
  buildInvoiceInput,
  makeRowId,
  previewInvoiceNumber,
  removeRow,
  setRowAmountText,
  setRowDescription,
  stateFromInvoice,
  summarizeRows,
  type EditorRow,
} from "./editorModel";

function idSource() {
  let next = 0;
  return () => `new-${++next}`;
}

const row = (id: string, description: string, priceExpression: string, extra: Partial<EditorRow> = {}): EditorRow => ({
  id,
  description,
  priceExpression,
  ...extra,
});

const service = (name: string, extra: Partial<Service> = {}): Service => ({
  id: `srv-${name}`,
  name,
  defaultPrice: 150,
  defaultQty: 1,
  createdAt: "2026-01-01T00:00:00.000Z",
  ...extra,
});

describe("row summary", () => {
  it("sorts each kind of row into ready, invalid and undescribed, and totals every valid amount", () => {
    const summary = summarizeRows([
      row("a", "Pose", ""), // ready at 0
      row("b", "Peinture", "2*150+40"), // ready at 340
      row("c", "Remise", "-50"), // valid, negative: counted, not ready
      row("d", "", "100"), // undescribed: counted, not ready
      row("e", "Bois", "12abc"), // invalid
      row("f", "", ""), // blank
      row("g", "Carrelage", "10", { qty: 3 }), // 30
    ]);
    expect(summary.readyRows.map((r) => r.id)).toEqual(["a", "b", "g"]);
    expect(summary.readyRows[0]).toMatchObject({ price: 0, isValid: true, lineTotal: 0 });
    expect(summary.invalidCount).toBe(1);
    expect(summary.undescribedCount).toBe(1);
    expect(summary.linesReady).toBe(false);
    expect(summary.total).toBe(0 + 340 - 50 + 100 + 30);
  });

  it("is ready only with a ready row and nothing to correct", () => {
    expect(summarizeRows([row("a", "Pose", "80")]).linesReady).toBe(true);
    expect(summarizeRows([row("a", "", "")]).linesReady).toBe(false);
    expect(summarizeRows([row("a", "Pose", "80"), row("b", "", "12abc")])).toMatchObject({
      linesReady: false,
      invalidCount: 1,
      undescribedCount: 1,
    });
  });

  it("keeps the evaluation of a row that did not change, so its line is not redrawn", () => {
    const kept = row("a", "Pose", "80");
    const first = summarizeRows([kept, row("b", "x", "1")]);
    const second = summarizeRows([kept, row("b", "x", "2")]);
    expect(second.rows[0]).toBe(first.rows[0]);
    expect(second.rows[1]).not.toBe(first.rows[1]);
  });

  it("counts a quantity that is not above 0 as 1", () => {
    expect(summarizeRows([row("a", "Pose", "80", { qty: 0 })]).total).toBe(80);
    expect(summarizeRows([row("a", "Pose", "0.1", { qty: 3 })]).rows[0]!.lineTotal).toBe(0.3);
  });
});

describe("row operations", () => {
  it("removing the only row leaves one empty row with a new id", () => {
    expect(removeRow([row("a", "Pose", "80")], "a", idSource())).toEqual([row("new-1", "", "")]);
    expect(removeRow([row("a", "x", ""), row("b", "y", "")], "a", idSource()).map((r) => r.id)).toEqual(["b"]);
    expect(addRow([row("a", "x", "")], idSource()).at(-1)).toEqual(row("new-1", "", ""));
  });

  describe("a description equal to a service's name fills only what the row has not of its own", () => {
    const services = [
      service("Pose", { defaultPrice: 0 }),
      service("Pose porte", { defaultPrice: 99.5, defaultQty: 2, defaultUnit: "m2", defaultNote: "blanc" }),
      service("Visite", { defaultPrice: 150, defaultQty: undefined as unknown as number }),
    ];
    const typeDescription = (rows: EditorRow[], text: string) => setRowDescription(rows, "a", text, services);
    const typeAmount = (rows: EditorRow[], text: string) => setRowAmountText(rows, "a", text);
    const cases: Array<[string, () => EditorRow[], Partial<EditorRow>]> = [
      [
        "an empty row takes every default",
        () => typeDescription([row("a", "Pose port", "")], "Pose porte"),
        { priceExpression: "99.5", qty: 2, unit: "m2", note: "blanc" },
      ],
      [
        "an amount typed first is kept, the rest is filled",
        () => typeDescription([row("a", "", "650")], "Pose"),
        { priceExpression: "650", qty: 1 },
      ],
      [
        "typing on past a service's name keeps its defaults",
        () => typeDescription(typeDescription([row("a", "", "")], "Pose porte"), "Pose porte!"),
        { description: "Pose porte!", priceExpression: "99.5", qty: 2, unit: "m2" },
      ],
      [
        "a later service replaces what an earlier one filled",
        () => typeDescription(typeDescription([row("a", "", "")], "Pose"), "Pose porte"),
        { priceExpression: "99.5", qty: 2, unit: "m2", note: "blanc" },
      ],
      [
        "an amount typed over a service's is kept by the next service",
        () => typeDescription(typeAmount(typeDescription([row("a", "", "")], "Pose"), "80"), "Pose porte"),
        { priceExpression: "80", qty: 2, unit: "m2" },
      ],
      [
        "a service without unit or note clears those an earlier service gave",
        () => typeDescription(typeDescription([row("a", "", "")], "Pose porte"), "Visite"),
        { priceExpression: "150", qty: 1, unit: undefined, note: undefined },
      ],
      [
        "a stored line's quantity, unit and note stay",
        () => typeDescription([row("a", "x", "", { qty: 4, unit: "h", note: "n" })], "Visite"),
        { priceExpression: "150", qty: 4, unit: "h", note: "n" },
      ],
      [
        "case and spaces count",
        () => typeDescription([row("a", "", "5")], "pose porte"),
        { priceExpression: "5", qty: undefined },
      ],
    ];
    it.each(cases)("%s", (_name, rows, expected) => {
      const [result] = rows();
      for (const [key, value] of Object.entries(expected)) expect(result![key as keyof EditorRow], key).toEqual(value);
    });
  });

  it("chips fill the first blank row, then append", () => {
    const newId = idSource();
    let rows = [row("a", "Pose", "80"), row("b", " ", ""), row("c", "", "")];
    rows = applyService(rows, service("Visite"), newId);
    rows = applyService(rows, service("Audit"), newId);
    rows = applyService(rows, service("Devis"), newId);
    expect(rows.map((r) => [r.id, r.description])).toEqual([
      ["a", "Pose"],
      ["b", "Visite"],
      ["c", "Audit"],
      ["new-1", "Devis"],
    ]);
  });

  it("makes row ids from the time and a random fraction", () => {
    expect(makeRowId(1700000000000, 0.5)).toBe("l-1700000000000-i");
  });
});

describe("opening and saving", () => {
  it("opens a stored invoice's lines, recomputing prices from their texts", () => {
    const stored = invoice({
      id: "inv-9",
      clientId: "client-1",
      issueDate: "2026-02-03",
      lineItems: [{ id: "line-1", description: "Pose", priceExpression: "2*40", price: 999, qty: "2", unit: "h" }],
    });
    const state = stateFromInvoice(stored, idSource());
    expect(state).toEqual({
      clientId: "client-1",
      issueDate: "2026-02-03",
      rows: [{ id: "line-1", description: "Pose", priceExpression: "2*40", qty: 2, unit: "h" }],
      notes: "",
      savedInvoiceId: "inv-9",
    });
    expect(summarizeRows(state.rows).total).toBe(160);
    expect(stateFromInvoice(invoice({ id: "inv-0" }), idSource()).rows).toEqual([row("new-1", "", "")]);
  });

  it("keeps the stored due date and tax and trims the note", () => {
    const stored = invoice({ id: "inv-1", dueDate: "2026-04-01", tvaEnabled: true, tvaRate: 20 });
    const rows = [row("a", "Pose", "2*150+40", { qty: 1, unit: "u" })];
    const { readyRows } = summarizeRows(rows);
    const fields = { clientId: "client-1", issueDate: "2026-03-05", rows, notes: "  " };
    expect(buildInvoiceInput(fields, readyRows, stored)).toEqual({
      clientId: "client-1",
      issueDate: "2026-03-05",
      dueDate: "2026-04-01",
      tvaEnabled: true,
      tvaRate: 20,
      lineItems: [{ description: "Pose", priceExpression: "2*150+40", price: 340, qty: 1, unit: "u" }],
    });
    expect(buildInvoiceInput({ ...fields, notes: " Merci " }, readyRows, undefined)).toEqual({
      clientId: "client-1",
      issueDate: "2026-03-05",
      notes: "Merci",
      lineItems: [{ description: "Pose", priceExpression: "2*150+40", price: 340, qty: 1, unit: "u" }],
    });
  });

  it("previews the next number with the prefix, the year of the issue date and four digits", () => {
    const doc = documentWith({ nextInvoiceNumber: 7 });
    expect(previewInvoiceNumber(doc, "2026-05-01")).toBe("FAC-2026-0007");
    doc.settings.invoicePrefix = "";
    expect(previewInvoiceNumber({ ...doc, nextInvoiceNumber: 12345 }, "2025-01-01")).toBe("FAC-2025-12345");
  });
});
