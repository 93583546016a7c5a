import { describe, expect, it } from "vitest";
import { DRAFT_STORAGE_KEY, readDraft, removeDraft, writeDraft, type DraftStorage } from "./draft";

function memoryStorage(initial?: string): DraftStorage & { data: Map<string, string> } {
  const data = new Map<string, string>();
  if (initial !== undefined) data.set(DRAFT_STORAGE_KEY, initial);
  return {
    data,
    getItem: (key) => data.get(key) ?? null,
    setItem: (key, value) => void data.set(key, value),
    removeItem: (key) => void data.delete(key),
  };
}

const failing: DraftStorage = {
  getItem: () => {
    throw new Error("SecurityError");
  },
  setItem: () => {
    throw new Error("QuotaExceededError");
  },
  removeItem: () => {
    throw new Error("SecurityError");
  },
};

const newId = () => "l-new";
const defaults = {
  clientId: "",
  issueDate: "2026-03-05",
  rows: [{ id: "l-new", description: "", priceExpression: "" }],
  notes: "",
  savedInvoiceId: null,
};

describe("the draft", () => {
  it("round-trips the working state with its keys in order, and says whether it holds unsaved edits", () => {
    const storage = memoryStorage();
    const state = {
      clientId: "client-1",
      issueDate: "2026-03-01",
      rows: [{ id: "l-1", description: "Pose", priceExpression: "2*150", qty: 3, unit: "m2" }],
      notes: "Merci",
      savedInvoiceId: "inv-1",
    };
    writeDraft(storage, state);
    expect(storage.data.get(DRAFT_STORAGE_KEY)).toBe(
      '{"clientId":"client-1","issueDate":"2026-03-01","rows":[{"id":"l-1","description":"Pose","priceExpression":"2*150","qty":3,"unit":"m2"}],"notes":"Merci","savedInvoiceId":"inv-1","unsaved":true}',
    );
    expect(readDraft(storage, "2026-03-05", newId)).toEqual(state);
    removeDraft(storage);
    expect(readDraft(storage, "2026-03-05", newId)).toEqual(defaults);
  });

  it.each([
    ["no draft", undefined],
    ["text that is not JSON", "{oops"],
    ["a JSON value that is not an object", "[1,2]"],
    ["an empty row list", '{"rows":[]}'],
    ["rows that are not a list", '{"rows":"many"}'],
  ])("gives the defaults for %s", (_, text) => {
    expect(readDraft(memoryStorage(text), "2026-03-05", newId)).toEqual(defaults);
  });

  it("reads a damaged draft row by row", () => {
    const text = JSON.stringify({
      clientId: 42,
      issueDate: null,
      rows: [null, "row", 7, { id: 3, description: 12, priceExpression: true, qty: "2", unit: {}, note: "n" }, []],
      notes: ["x"],
      savedInvoiceId: "",
    });
    expect(readDraft(memoryStorage(text), "2026-03-05", newId)).toEqual({
      clientId: "42",
      issueDate: "2026-03-05",
      rows: [{ id: "3", description: "12", priceExpression: "true", note: "n" }],
      notes: "",
      savedInvoiceId: null,
    });
  });

  it("ignores storage that refuses every call", () => {
    expect(readDraft(failing, "2026-03-05", newId)).toEqual(defaults);
    expect(() => writeDraft(failing, defaults)).not.toThrow();
    expect(() => removeDraft(failing)).not.toThrow();
    expect(readDraft(null, "2026-03-05", newId)).toEqual(defaults);
  });
});
