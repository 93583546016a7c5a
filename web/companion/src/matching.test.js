import { beforeEach, describe, expect, it } from "vitest";
import { ensureClient, findBestClientMatch, findBestServiceMatch, upsertServiceMemory } from "./matching.js";
import { app, resetApp } from "./state.js";
import { normalizeState } from "./document.js";

function load(document) {
  app.data = normalizeState(document);
}

beforeEach(() => resetApp());

describe("findBestClientMatch", () => {
  const clients = [
    { id: "alice", fullName: "Alice", phone: "0600000000", createdAt: "2024-01-01T00:00:00Z" },
    { id: "alicia", fullName: "Alicia", phone: "0700000000", createdAt: "2024-02-01T00:00:00Z" },
    { id: "omar", fullName: "Omar", phone: "06 12 34 56 78", city: "Fes", createdAt: "2023-01-01T00:00:00Z" },
    { id: "ali", fullName: "Ali", phone: "", createdAt: "2020-01-01T00:00:00Z" },
    { id: "two", fullName: "Karim", phone: "0522 222", createdAt: "2025-01-01T00:00:00Z" },
  ];

  it.each([
    // Alice and Alicia both start with the text: the later one wins.
    ["ALIC", "alicia"],
    // An exact name beats later prefixes.
    ["ali ", "ali"],
    // Phone digits, however the number is written.
    ["0612", "omar"],
    ["06-12-34-56-78", "omar"],
    ["3456", "omar"],
    ["lici", "alicia"],
    // A name with a digit is no phone number.
    ["Societe 2", undefined],
    ["", undefined],
    ["  ", undefined],
  ])("%j finds %s", (query, expected) => {
    load({ clients });
    expect(findBestClientMatch(query)?.id).toBe(expected);
  });

  it("finds nothing while no copy is loaded", () => {
    expect(findBestClientMatch("ali")).toBeUndefined();
  });
});

describe("findBestServiceMatch", () => {
  it("matches the whole name, accents and case aside, never a part of it", () => {
    load({ services: [{ id: "s", name: "Cr\u00e8me glac\u00e9e", defaultPrice: 12 }] });
    expect(findBestServiceMatch(" CREME glacee ")?.id).toBe("s");
    expect(findBestServiceMatch("Creme")).toBeUndefined();
    expect(findBestServiceMatch("")).toBeUndefined();
  });
});

describe("ensureClient", () => {
  it("fills only the empty contact fields of a client named alike", () => {
    load({ clients: [{ id: "c1", fullName: "Salma Idrissi", phone: "", city: "Rabat" }] });
    const result = ensureClient("  SALMA idrissi", "0611", "Fes");
    expect(result.clientId).toBe("c1");
    expect(app.data.clients).toHaveLength(1);
    expect(app.data.clients[0]).toMatchObject({ phone: "0611", city: "Rabat" });
    result.undo();
    expect(app.data.clients[0]).toMatchObject({ phone: "", city: "Rabat" });
  });

  it("appends a new client, and takes it out again on undo", () => {
    load({ clients: [{ id: "c1", fullName: "Zed" }] });
    const result = ensureClient(" Nadia ", " 0622 ", "");
    expect(app.data.clients[1]).toMatchObject({
      id: result.clientId,
      fullName: "Nadia",
      phone: "0622",
      city: "",
      address: "",
      notes: "",
    });
    expect(result.clientId).toMatch(/^cli-/);
    result.undo();
    expect(app.data.clients.map((client) => client.id)).toEqual(["c1"]);
  });
});

describe("upsertServiceMemory", () => {
  it("adds one service per new description and keeps existing defaults", () => {
    load({ services: [{ id: "s1", name: "Pose", defaultPrice: 80 }] });
    const added = upsertServiceMemory(
      [
        { description: "pose", price: 999, qty: 1 },
        { description: " Audit ", price: 300, qty: 2, unit: "j" },
        { description: "AUDIT", price: 1, qty: 1 },
        { description: "  ", price: 5, qty: 1 },
      ],
      "2024-05-01T00:00:00.000Z",
    );
    expect(added).toHaveLength(1);
    expect(
      app.data.services.map((service) => [service.name, service.defaultPrice, service.defaultQty, service.defaultUnit]),
    ).toEqual([
      ["Audit", 300, 2, "j"],
      ["Pose", 80, 1, ""],
    ]);
  });
});
