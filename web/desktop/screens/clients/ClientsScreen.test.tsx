// @vitest-environment jsdom
import { act, cleanup, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { AppStoreProvider } from "../../store/AppStoreProvider";
import { client, documentWith, invoice, line } from "../../store/document/testSupport";
import type { AppState } from "../../store/document/types";
import { createMemoryStore } from "../../store/memoryStore";
import { ClientsScreen } from "./ClientsScreen";

afterEach(cleanup);

/** An invoice of Amal's at the given price, of which the given amount is paid. */
function billed(id: string, price: number, paid: number) {
  const payments = [
    { id: `pay-${id}`, invoiceId: id, amount: paid, method: "cash", createdAt: "2026-03-02T10:00:00.000Z" },
  ];
  return invoice({ id, clientId: "client-1", lineItems: [line(price)], payments });
}

async function openClients(state: AppState, confirm = vi.fn(() => true)) {
  const memory = createMemoryStore(state);
  const toasts = { success: vi.fn(), error: vi.fn() };
  render(
    <AppStoreProvider store={memory.store}>
      <ClientsScreen toasts={toasts} confirm={confirm} />
    </AppStoreProvider>,
  );
  await act(() => memory.store.ready());
  return { memory, toasts, confirm, user: userEvent.setup() };
}

const rowOf = (name: string) => screen.getByText(name).closest(".dt-row") as HTMLElement;
const names = () =>
  [...document.querySelectorAll(".dt-row .dt-cell:first-child span:first-child")].map((cell) => cell.textContent);
const cityLine = (row: HTMLElement) => row.querySelector(".dt-cell:first-child span:nth-child(2)")?.textContent ?? null;

describe("clients screen", () => {
  it("shows each client's totals, its due amount in red, or a green dash", async () => {
    await openClients(
      documentWith({
        clients: [client("client-1", "Amal"), client("client-2", "Badr", { city: "", address: "", phone: "" })],
        invoices: [billed("a", 100, 70), billed("b", 50, 50)],
      }),
    );
    const amal = within(rowOf("Amal"));
    expect(cityLine(rowOf("Amal"))).toBe("Rabat");
    expect(amal.getByText(/^150,00\sMAD$/)).toBeTruthy();
    expect(amal.getByText(/^30,00\sMAD$/).style.color).toBe("rgb(176, 64, 64)");
    const badr = rowOf("Badr");
    const dashes = within(badr).getAllByText("—");
    expect(dashes).toHaveLength(3);
    expect(dashes[2]!.style.color).toBe("rgb(61, 107, 54)");
    expect(cityLine(badr)).toBeNull();
  });

  it("says why the list is empty", async () => {
    const { user } = await openClients(documentWith({ clients: [] }));
    expect(screen.getByText("Aucun client pour l'instant.")).toBeTruthy();
    await user.type(screen.getByPlaceholderText("Chercher…"), "   ");
    expect(screen.getByText("Aucun client trouvé.")).toBeTruthy();
  });

  it("creates a client sorted by name, edits one in place, and keeps a blank name's modal open", async () => {
    const { memory, toasts, user } = await openClients(
      documentWith({ clients: [client("client-1", "Amal"), client("client-2", "Zineb")] }),
    );
    await user.click(screen.getByText("+ Nouveau client"));
    expect(screen.getByText("Nouveau client", { selector: ".modal-title" })).toBeTruthy();
    expect((screen.getByPlaceholderText("Casablanca") as HTMLInputElement).value).toBe("Casablanca");
    await user.click(screen.getByText("Ajouter"));
    expect(screen.getByRole("dialog")).toBeTruthy();
    expect(toasts.success).not.toHaveBeenCalled();

    await user.type(screen.getByPlaceholderText("Nom complet"), "Karim  {Enter}");
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(toasts.success).toHaveBeenCalledWith("Client ajouté");
    expect(names()).toEqual(["Amal", "Karim  ", "Zineb"]);
    expect(memory.store.getSnapshot().state.clients[1]).toMatchObject({
      fullName: "Karim  ",
      city: "Casablanca",
      phone: "",
    });

    await user.click(within(rowOf("Zineb")).getByTitle("Modifier"));
    expect(screen.getByText("Modifier client")).toBeTruthy();
    const name = screen.getByPlaceholderText("Nom complet");
    await user.clear(name);
    await user.type(name, "Aicha");
    await user.clear(screen.getByPlaceholderText("Casablanca"));
    await user.click(screen.getByText("Enregistrer"));
    expect(toasts.success).toHaveBeenLastCalledWith("Client mis à jour");
    expect(names()).toEqual(["Amal", "Karim  ", "Aicha"]);
    expect(cityLine(rowOf("Aicha"))).toBeNull();
  });

  it("closes the modal on the overlay but not on the box", async () => {
    const { user } = await openClients(documentWith({ clients: [] }));
    await user.click(screen.getByText("+ Nouveau client"));
    await user.click(screen.getByRole("dialog"));
    expect(screen.getByRole("dialog")).toBeTruthy();
    await user.click(document.querySelector(".modal-overlay")!);
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("refuses to delete a client with invoices without asking, and deletes one without after asking", async () => {
    const { memory, toasts, confirm, user } = await openClients(
      documentWith({
        clients: [client("client-1", "Amal"), client("client-2", "Badr")],
        invoices: ["a", "b", "c"].map((id) => invoice({ id, clientId: "client-1" })),
      }),
    );
    await user.click(within(rowOf("Amal")).getByTitle("Supprimer"));
    expect(toasts.error).toHaveBeenCalledWith("Suppression bloquée: 3 facture(s) liée(s).");
    expect(confirm).not.toHaveBeenCalled();

    await user.click(within(rowOf("Badr")).getByTitle("Supprimer"));
    expect(confirm).toHaveBeenCalledWith("Supprimer Badr ?");
    expect(toasts.success).toHaveBeenCalledWith("Client supprimé");
    expect(memory.store.getSnapshot().state.clients.map((c) => c.id)).toEqual(["client-1"]);
  });
});
