import { describe, expect, it } from "vitest";
import { applyPatch, diffDocuments } from "./patch.js";

const doc = (fields = {}) => ({
  version: 1,
  settings: { businessName: "Atelier" },
  clients: [{ id: "c1", fullName: "Omar" }],
  services: [],
  invoices: [
    { id: "a", total: 1 },
    { id: "b", total: 2 },
    { id: "c", total: 3 },
  ],
  nextInvoiceNumber: 4,
  ...fields,
});

// The page's side receives a copy of the patch, as from a worker.
const sent = (patch) => structuredClone(patch);

describe("patches", () => {
  const before = doc();
  const [a, b, c] = before.invoices;

  it.each([
    ["a record read afresh, unchanged", { invoices: [{ id: "a", total: 1 }, b, c] }, 0],
    ["a record changed", { invoices: [a, { id: "b", total: 20 }, c] }, 1],
    ["a record added in front", { invoices: [{ id: "n", total: 9 }, a, b, c] }, 1],
    ["a record removed", { invoices: [a, c] }, 0],
    ["the records in another order", { invoices: [c, b, a] }, 0],
    ["two records of one id", { invoices: [a, { id: "a", total: 1 }, { id: "a", total: 5 }] }, 1],
    ["the settings and the counter", { settings: { businessName: "Autre" }, nextInvoiceNumber: 9 }, 0],
  ])("turn the copy into the new document: %s", (_name, fields, recordsSent) => {
    const after = doc({ ...fields, clients: before.clients });
    const patch = diffDocuments(before, after);
    expect(patch?.invoices?.records.length ?? 0).toBe(recordsSent);
    expect(patch?.clients).toBeUndefined();
    const result = patch ? applyPatch(before, sent(patch)) : before;
    expect(result).toEqual(after);
    // What the page held and did not change is kept, not replaced by a copy.
    expect(result.invoices.filter((record) => [a, b, c].includes(record))).toHaveLength(
      after.invoices.length - recordsSent,
    );
  });

  it("are nothing for a document alike, member order aside", () => {
    const keys = ["version", "nextInvoiceNumber", "settings", "businessName", "clients", "services", "invoices"];
    const reordered = JSON.parse(JSON.stringify(before, [...keys, "total", "id", "fullName"]));
    expect(diffDocuments(before, reordered)).toBeNull();
  });

  it("bring the whole document to a page that holds none", () => {
    const patch = diffDocuments(null, before);
    expect(applyPatch(null, sent(patch))).toEqual(before);
  });
});
