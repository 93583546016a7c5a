import { beforeEach, describe, expect, it } from "vitest";
import {
  ensureClient,
  findBestClientMatch,
  findBestServiceMatch,
  suggestedClients,
  suggestedServices,
  upsertServiceMemory,
} from "./matching.js";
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
  const clients = [{ id: "c1", fullName: "Salma Idrissi", phone: "", city: "Rabat" }];

  it("fills only the empty contact fields of a client named alike, in a new list", () => {
    const result = ensureClient(clients, { name: "  SALMA idrissi", phone: "0611", city: "Fes" });
    expect(result.clientId).toBe("c1");
    expect(result.clients).toEqual([{ id: "c1", fullName: "Salma Idrissi", phone: "0611", city: "Rabat" }]);
    expect(clients[0].phone).toBe("");
    expect(ensureClient(clients, { name: "salma idrissi", phone: "", city: "Fes" }).clients).toBe(clients);
  });

  it("appends a new client", () => {
    const result = ensureClient(clients, { name: " Nadia ", phone: " 0622 ", city: "", createdAt: "2024-05-01" });
    expect(result.clients[1]).toEqual({
      id: result.clientId,
      fullName: "Nadia",
      phone: "0622",
      city: "",
      address: "",
      notes: "",
      createdAt: "2024-05-01",
    });
    expect(result.clientId).toMatch(/^cli-/);
    expect(clients).toHaveLength(1);
  });
});

describe("upsertServiceMemory", () => {
  it("adds one service per new description and keeps existing defaults", () => {
    const services = normalizeState({ services: [{ id: "s1", name: "Pose", defaultPrice: 80 }] }).services;
    const lines = [
      { description: "pose", price: 999, qty: 1 },
      { description: " Audit ", price: 300, qty: 2, unit: "j" },
      { description: "AUDIT", price: 1, qty: 1 },
      { description: "  ", price: 5, qty: 1 },
    ];
    const result = upsertServiceMemory(services, lines, "2024-05-01T00:00:00.000Z");
    expect(
      result.map((service) => [service.name, service.defaultPrice, service.defaultQty, service.defaultUnit]),
    ).toEqual([
      ["Audit", 300, 2, "j"],
      ["Pose", 80, 1, ""],
    ]);
    expect(upsertServiceMemory(result, lines, "later")).toBe(result);
  });
});

describe("suggestions", () => {
  it("offer at most the limit, of the clients and services that what was typed may stand for", () => {
    load({
      clients: [
        ...Array.from({ length: 40 }, (_, i) => ({ id: `a${i}`, fullName: `Amal ${String(i).padStart(2, "0")}` })),
        { id: "omar", fullName: "Omar", phone: "06 12 34 56 78" },
      ],
      services: [{ name: "Pose carrelage" }, { name: "D\u00e9placement" }, { name: "Peinture" }],
    });
    expect(suggestedClients("", 30)).toHaveLength(30);
    expect(suggestedClients("amal 3", 30).map((client) => client.fullName)).toEqual(
      Array.from({ length: 10 }, (_, i) => `Amal 3${i}`),
    );
    expect(suggestedClients("0612", 30).map((client) => client.id)).toEqual(["omar"]);
    expect(suggestedServices("PLACE", 30).map((service) => service.name)).toEqual(["D\u00e9placement"]);
    expect(suggestedServices("", 2)).toHaveLength(2);
  });
});
