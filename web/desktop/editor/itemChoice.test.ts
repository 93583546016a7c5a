import { describe, expect, it } from "vitest";
import { invoice, line } from "../store/document/testSupport";
import type { Service } from "../store/document/types";
import {
  completesTypedLine,
  invoicesChanged,
  itemsByRecency,
  itemsByRecencyKept,
  matchingItems,
  stripItems,
} from "./itemChoice";

const item = (name: string, createdAt = "2025-01-01T00:00:00.000Z"): Service => ({
  id: `srv-${name}`,
  name,
  defaultPrice: 10,
  defaultQty: 1,
  createdAt,
});
const names = (services: readonly Service[]) => services.map((service) => service.name);

describe("the items the strip shows", () => {
  it("orders items by their last use on an invoice or their creation, latest first", () => {
    const services = [
      item("Audit"),
      item("Câble", "2025-06-01T00:00:00.000Z"),
      item("Déplacement"),
      item("Enduit", "2026-02-01T00:00:00.000Z"),
      item("Fusible"),
    ];
    const invoices = [
      invoice({ id: "a", createdAt: "2026-03-01T09:00:00.000Z", lineItems: [line(50, " déplacement ")] }),
      invoice({ id: "b", createdAt: "2025-03-01T09:00:00.000Z", lineItems: [line(50, "Audit"), line(9, "Câble")] }),
    ];
    expect(names(itemsByRecency(services, invoices))).toEqual(["Déplacement", "Enduit", "Câble", "Audit", "Fusible"]);
  });

  it("keeps the ranking while the arrays are the same, and ranks again when the invoices change", () => {
    const services = [item("Audit"), item("Câble")];
    const invoices = [invoice({ id: "a", createdAt: "2026-03-01T09:00:00.000Z", lineItems: [line(50, "Audit")] })];
    const first = itemsByRecencyKept(services, invoices);
    expect(itemsByRecencyKept(services, invoices)).toBe(first);
    expect(names(first)).toEqual(["Audit", "Câble"]);
    const later = [
      ...invoices,
      invoice({ id: "b", createdAt: "2026-04-01T09:00:00.000Z", lineItems: [line(9, "Câble")] }),
    ];
    expect(names(itemsByRecencyKept(services, later))).toEqual(["Câble", "Audit"]);
    expect(names(itemsByRecencyKept([...services, item("Enduit", "2026-05-01T00:00:00.000Z")], later))).toEqual([
      "Enduit",
      "Câble",
      "Audit",
    ]);
  });

  it("ranks each changed document as a ranking made afresh would", () => {
    // Made afresh: every line of every invoice read again.
    const afresh = (services: readonly Service[], invoices: readonly ReturnType<typeof invoice>[]) => {
      const lastUse = new Map<string, string>();
      for (const { createdAt, lineItems } of invoices) {
        for (const { description } of lineItems) {
          const key = description.trim().toLowerCase();
          if (createdAt > (lastUse.get(key) ?? "")) lastUse.set(key, createdAt);
        }
      }
      const at = (service: Service) => {
        const used = lastUse.get(service.name.toLowerCase()) ?? "";
        return used > service.createdAt ? used : service.createdAt;
      };
      return [...services].sort((a, b) => (at(a) < at(b) ? 1 : at(a) > at(b) ? -1 : 0)).map((s) => s.name);
    };
    const services = ["Audit", "Câble", "Enduit", "Fusible"].map((name) => item(name));
    const made = (id: string, day: number, ...texts: string[]) =>
      invoice({
        id,
        createdAt: `2026-03-${String(day).padStart(2, "0")}T09:00:00.000Z`,
        lineItems: texts.map((t) => line(9, t)),
      });
    const a = made("a", 1, "Audit", "Câble");
    const b = made("b", 2, "Câble", "Câble");
    const c = made("c", 3, "Enduit");
    const documents = [
      [a, b, c],
      [made("d", 4, "Audit"), a, b, c], // a new invoice
      [made("d", 4, "Fusible"), a, b, c], // its text changed: Audit's last use is back to "a"
      [a, b, c].filter((i) => i !== c), // the invoice of Enduit's only use deleted
      [a, { ...b, lineItems: [line(9, "Câble")] }], // one of two lines of the latest use gone
      [made("x", 9, "Enduit")], // another document
    ];
    for (const invoices of documents) {
      expect(names(itemsByRecency(services, invoices))).toEqual(afresh(services, invoices));
    }
  });

  it("tells the invoices that came and went between two lists, wherever they are", () => {
    type Made = ReturnType<typeof invoice>;
    const [a, b, c, d, e] = ["a", "b", "c", "d", "e"].map((id) => invoice({ id })) as [Made, Made, Made, Made, Made];
    const cases: Array<[string, Made[], Made[], string[], string[]]> = [
      ["the same", [a, b, c], [a, b, c], [], []],
      ["one new in front", [a, b, c], [d, a, b, c], ["d"], []],
      ["one replaced in the middle", [a, b, c], [a, d, c], ["d"], ["b"]],
      ["the last one gone", [a, b, c], [a, b], [], ["c"]],
      ["one moved from the start to the end", [a, b, c, d], [b, c, d, a], [], []],
      ["one replaced and moved", [a, b, c, d], [b, c, e, d], ["e"], ["a"]],
      ["all new", [a, b], [c, d, e], ["c", "d", "e"], ["a", "b"]],
      ["from none", [], [a, b], ["a", "b"], []],
    ];
    for (const [name, before, after, added, removed] of cases) {
      const changed = invoicesChanged(before, after);
      expect([name, changed.added.map((i) => i.id), changed.removed.map((i) => i.id)]).toEqual([name, added, removed]);
    }
  });

  it.each([
    ["nothing typed: the most recent", "", ["Lampe", "Câble électrique", "Peinture murale"]],
    ["a start, then a word start, then within", "pe", ["Peinture murale", "Zinc perforé", "Lampe"]],
    ["accents and case do not count", "ELECTRIQUE", ["Câble électrique", "Lampe", "Peinture murale"]],
    ["no match: still as many items", "zzz", ["Lampe", "Câble électrique", "Peinture murale"]],
  ])("%s", (_, typed, expected) => {
    const byRecency = [item("Lampe"), item("Câble électrique"), item("Peinture murale"), item("Zinc perforé")];
    expect(names(stripItems(byRecency, typed, 3))).toEqual(expected);
  });

  it("finds by any part of the name, accents aside", () => {
    const services = [item("Déplacement"), item("Pose"), item("Remplacement chauffe-eau")];
    expect(names(matchingItems(services, " deplac"))).toEqual(["Déplacement"]);
    expect(names(matchingItems(services, "placement"))).toEqual(["Déplacement", "Remplacement chauffe-eau"]);
    expect(matchingItems(services, "  ")).toEqual([]);
  });

  it.each([
    ["a text the item's name holds completes the line", "chauffe", "Remplacement chauffe-eau", true],
    ["an item's own name is a finished text: the item goes on a line of its own", "pose", "Pose porte", false],
    ["a text the name does not hold", "Pose porte vitrée", "Pose porte", false],
    ["an empty line", " ", "Pose porte", false],
  ])("%s", (_, typed, name, completes) => {
    const services = [item("Pose"), item("Pose porte"), item("Remplacement chauffe-eau")];
    const service = services.find((candidate) => candidate.name === name)!;
    expect(completesTypedLine(typed, service, services)).toBe(completes);
  });
});
