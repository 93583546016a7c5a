import { describe, expect, it, vi } from "vitest";
import { client, invoice } from "../../store/document/testSupport";
import type { Client } from "../../store/document/types";
import { deleteClientWithCheck, saveClientForm, type ClientStoreActions } from "./clientActions";
import { clientFormOf, emptyListMessage, filterClients, newClientForm, totalsByClient, totalsOf } from "./clientsQuery";

const clients = [
  client("client-1", "Amal Casa", { city: "Rabat", phone: "0612345678" }),
  client("client-2", "Youssef", { city: "Casablanca", phone: "+212 6 99 88 77 66" }),
  client("client-3", "Karim", { city: "Fès", phone: "0522000000" }),
];

describe("client search", () => {
  it.each([
    ["", ["client-1", "client-2", "client-3"]],
    ["   ", ["client-1", "client-2", "client-3"]],
    ["CASA", ["client-1", "client-2"]],
    ["  karim ", ["client-3"]],
    ["99 88", ["client-2"]],
    ["+212", ["client-2"]],
    ["fès", ["client-3"]],
    ["FES", ["client-3"]],
    ["kàrïm", ["client-3"]],
    ["nobody", []],
  ])("%j lists %j in document order", (search, ids) => {
    expect(filterClients(clients, search).map((c) => c.id)).toEqual(ids);
  });

  it("reads names, phones and cities a phone wrote as null or numbers without failing", () => {
    const odd = { id: "client-9", fullName: null, phone: 612345678, city: undefined } as unknown as Client;
    expect(filterClients([odd], "6123").map((c) => c.id)).toEqual(["client-9"]);
    expect(filterClients([odd], "x")).toEqual([]);
    expect(clientFormOf(odd)).toEqual({ fullName: "", phone: "612345678", address: "", city: "", notes: "" });
  });

  it("says there is nothing found only when a search was typed, blanks included", () => {
    expect(emptyListMessage("")).toBe("Aucun client pour l'instant.");
    expect(emptyListMessage("  ")).toBe("Aucun client trouvé.");
  });
});

describe("client totals", () => {
  it("sums the total and the amount due of each client's invoices", () => {
    const totals = totalsByClient([
      invoice({ id: "a", clientId: "client-1", total: 100, remainingAmount: 30 }),
      invoice({ id: "b", clientId: "client-1", total: 50, remainingAmount: 0 }),
      invoice({ id: "c", clientId: "client-2", total: 20, remainingAmount: 0 }),
    ]);
    expect(totalsOf(totals, "client-1")).toEqual({ invoiceCount: 2, totalInvoiced: 150, amountDue: 30 });
    expect(totalsOf(totals, "client-2")).toEqual({ invoiceCount: 1, totalInvoiced: 20, amountDue: 0 });
    expect(totalsOf(totals, "client-3")).toEqual({ invoiceCount: 0, totalInvoiced: 0, amountDue: 0 });
  });
});

function fakeStore(deleteOk = true) {
  return {
    createClient: vi.fn((fields) => ({ id: "client-new", ...fields })),
    updateClient: vi.fn(),
    deleteClient: vi.fn(() => (deleteOk ? { ok: true } : { ok: false, reason: "has-linked-invoices" })),
  } as unknown as ClientStoreActions & Record<string, ReturnType<typeof vi.fn>>;
}

describe("saving the client form", () => {
  it("keeps the modal open without a message while the name is blank", () => {
    const store = fakeStore();
    const toasts = { success: vi.fn(), error: vi.fn() };
    expect(saveClientForm({ ...newClientForm, fullName: "   " }, null, store, toasts)).toBe(false);
    expect(store.createClient).not.toHaveBeenCalled();
    expect(toasts.success).not.toHaveBeenCalled();
    expect(toasts.error).not.toHaveBeenCalled();
  });

  it("creates with the values as typed, or updates the client being edited", () => {
    const store = fakeStore();
    const toasts = { success: vi.fn(), error: vi.fn() };
    expect(saveClientForm({ ...newClientForm, fullName: "  Amal" }, null, store, toasts)).toBe(true);
    expect(store.createClient).toHaveBeenCalledWith({
      fullName: "  Amal",
      phone: "",
      address: "",
      city: "Casablanca",
      notes: "",
    });
    expect(toasts.success).toHaveBeenLastCalledWith("Client ajouté");

    const form = { fullName: "Amal", phone: "", address: "", city: "", notes: "" };
    saveClientForm(form, "client-1", store, toasts);
    expect(store.updateClient).toHaveBeenCalledWith("client-1", form);
    expect(toasts.success).toHaveBeenLastCalledWith("Client mis à jour");
  });
});

describe("deleting a client", () => {
  const amal = clients[0]!;

  it("refuses a client with invoices before asking anything", () => {
    const deps = { store: fakeStore(), toasts: { success: vi.fn(), error: vi.fn() }, confirm: vi.fn(() => true) };
    deleteClientWithCheck(amal, 3, deps);
    expect(deps.toasts.error).toHaveBeenCalledWith("Suppression bloquée: 3 facture(s) liée(s).");
    expect(deps.confirm).not.toHaveBeenCalled();
    expect(deps.store.deleteClient).not.toHaveBeenCalled();
  });

  it("asks first, and does nothing when the user declines", () => {
    const deps = { store: fakeStore(), toasts: { success: vi.fn(), error: vi.fn() }, confirm: vi.fn(() => false) };
    deleteClientWithCheck(amal, 0, deps);
    expect(deps.confirm).toHaveBeenCalledWith("Supprimer Amal Casa ?");
    expect(deps.store.deleteClient).not.toHaveBeenCalled();
  });

  it.each([
    [true, "success", "Client supprimé"],
    [false, "error", "Suppression bloquée: ce client a des factures liées."],
  ] as const)("reports the store's answer (ok %s)", (ok, kind, message) => {
    const deps = { store: fakeStore(ok), toasts: { success: vi.fn(), error: vi.fn() }, confirm: () => true };
    deleteClientWithCheck(amal, 0, deps);
    expect(deps.store.deleteClient).toHaveBeenCalledWith("client-1");
    expect(deps.toasts[kind]).toHaveBeenCalledWith(message);
  });
});
