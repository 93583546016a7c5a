// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Router } from "wouter";
import { memoryLocation } from "wouter/memory-location";
import { AppStoreProvider } from "../../store/AppStoreProvider";
import type { AppState } from "../../store/document/types";
import { withTotals } from "../../store/document/rules";
import { client, documentWith, invoice, line } from "../../store/document/testSupport";
import { createMemoryStore } from "../../store/memoryStore";
import { InvoicesScreen } from "./InvoicesScreen";

const toast = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn() }));
vi.mock("sonner", () => ({ toast }));
const printInvoice = vi.hoisted(() => vi.fn());
vi.mock("../../print/driver", async (original) => ({ ...(await original<object>()), printInvoice }));
const openWhatsapp = vi.hoisted(() => vi.fn());
vi.mock("../../store/host/bridge", async (original) => ({ ...(await original<object>()), openWhatsapp }));

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
  vi.restoreAllMocks();
});

const paidLine = (id: string, amount: number) => [
  { id: `pay-${id}`, invoiceId: id, amount, method: "cash", createdAt: "2026-03-01T09:00:00.000Z" },
];

function sampleDocument(): AppState {
  return documentWith({
    clients: [
      client("client-1", "Amal Bennani", { phone: "0612345678" }),
      client("client-2", "Youssef Alami", { address: "", city: "" }),
    ],
    invoices: [
      invoice({
        id: "inv-a",
        invoiceNumber: "FAC-2026-0004",
        clientId: "client-1",
        issueDate: "2026-03-04",
        lineItems: [line(120)],
        dueDate: "2000-01-01",
      }),
      invoice({
        id: "inv-b",
        invoiceNumber: "FAC-2026-0003",
        clientId: "client-2",
        issueDate: "2026-03-03",
        lineItems: [line(80)],
        payments: paidLine("inv-b", 30),
      }),
      invoice({
        id: "inv-c",
        invoiceNumber: "FAC-2026-0002",
        clientId: "client-1",
        issueDate: "2026-03-02",
        lineItems: [line(50)],
        payments: paidLine("inv-c", 50),
      }),
      invoice({
        id: "inv-d",
        invoiceNumber: "FAC-2026-0001",
        clientId: "client-gone",
        issueDate: "2026-03-01",
        lineItems: [line(10)],
      }),
    ].map(withTotals),
  });
}

async function showScreen(document: AppState = sampleDocument()) {
  const memory = createMemoryStore(document);
  const location = memoryLocation({ path: "/invoices", record: true });
  render(
    <AppStoreProvider store={memory.store}>
      <Router hook={location.hook}>
        <InvoicesScreen />
      </Router>
    </AppStoreProvider>,
  );
  await act(() => memory.store.ready());
  const current = () => memory.store.getSnapshot().state;
  return { memory, location, current };
}

const button = (name: string | RegExp) => screen.getByRole("button", { name });
const rowOf = (number: string) => screen.getByText(new RegExp(number)).closest(".dt-row") as HTMLElement;
const tick = (number: string) => fireEvent.click(screen.getByLabelText(`Selectionner ${number}`));

describe("InvoicesScreen", () => {
  it("counts all invoices, draws a row for each result, and narrows by search and filter", async () => {
    await showScreen();
    for (const label of ["Toutes (4)", "Impayees (2)", "Partielles (1)", "Payees (1)", "En retard (1)"]) {
      expect(button(label)).toBeTruthy();
    }
    expect(screen.getByText("4 / 4")).toBeTruthy();
    expect(document.querySelectorAll(".dt-row")).toHaveLength(4);
    const first = within(rowOf("FAC-2026-0004"));
    expect(first.getByText("Amal Bennani")).toBeTruthy();
    expect(rowOf("FAC-2026-0004").textContent).toContain("FAC-2026-0004 · 04 Mar · Reste 120,00 MAD");
    expect(first.getByText("Impayee")).toBeTruthy();
    expect(within(rowOf("FAC-2026-0003")).getAllByText("—")).toHaveLength(1);

    fireEvent.change(screen.getByPlaceholderText("Chercher numero, client, tel..."), { target: { value: " AMAL " } });
    expect(screen.getByText("2 / 4")).toBeTruthy();
    fireEvent.click(button("Partielles (1)"));
    expect(screen.getByText("Aucun resultat pour ces filtres.")).toBeTruthy();
    expect((button("Selectionner resultats (0)") as HTMLButtonElement).disabled).toBe(true);
  });

  it("shows texts that a phone wrote as numbers or null, and opens their detail", async () => {
    const odd = {
      ...invoice({ id: "inv-x", clientId: "client-7", lineItems: [line(10)] }),
      invoiceNumber: 77,
      notes: null,
      dueDate: null,
      issueDate: 20260301,
    };
    const phoneClient = { id: "client-7", fullName: 42, phone: 612345678, city: null, address: null };
    await showScreen(documentWith({ clients: [phoneClient as never], invoices: [odd as never] }));
    fireEvent.click(rowOf("77"));
    const panel = screen.getByRole("region", { name: "Détail de la facture" });
    expect(within(panel).getByText("77 — 42")).toBeTruthy();
    expect(within(document.querySelector(".dt-row") as HTMLElement).getByText("612345678")).toBeTruthy();
  });

  it("shows an empty document as such", async () => {
    await showScreen(documentWith({}));
    expect(screen.getByText("Aucune facture pour l'instant.")).toBeTruthy();
    expect(screen.getByText("0 / 0")).toBeTruthy();
    expect(button("Toutes (0)")).toBeTruthy();
  });

  it("marks the selected results paid, skipping the settled one, and empties the selection", async () => {
    const { current, memory } = await showScreen();
    const writesBefore = memory.writes.length;
    fireEvent.click(button("Selectionner resultats (4)"));
    expect(screen.getByText("4 facture(s) selectionnee(s)")).toBeTruthy();
    expect(button("Tout deselectionner")).toBeTruthy();
    fireEvent.click(button("Marquer payees"));

    expect(current().invoices.map((i) => i.paymentStatus)).toEqual(["paid", "paid", "paid", "paid"]);
    expect(toast.success).toHaveBeenCalledWith("3 facture(s) marquee(s) payee(s)");
    expect(toast.error).not.toHaveBeenCalled();
    expect(screen.queryByText(/selectionnee\(s\)/)).toBeNull();
    await act(async () => {});
    expect(memory.writes).toHaveLength(writesBefore + 1);

    tick("FAC-2026-0004");
    fireEvent.click(button("Marquer payees"));
    expect(toast.error).toHaveBeenCalledWith("Aucune facture selectionnee avec reste a payer");
    expect(screen.getByText("1 facture(s) selectionnee(s)")).toBeTruthy();
  });

  it("selects, counts and acts in bulk on exactly the rows drawn, an invoice without its client included", async () => {
    const { current } = await showScreen();
    const orphan = within(rowOf("FAC-2026-0001"));
    expect(orphan.getByText("Client introuvable")).toBeTruthy();
    expect((orphan.getByRole("button", { name: "Imprimer" }) as HTMLButtonElement).disabled).toBe(true);
    expect((orphan.getByRole("button", { name: "WhatsApp" }) as HTMLButtonElement).disabled).toBe(true);

    fireEvent.click(button("Selectionner resultats (4)"));
    const drawn = [...document.querySelectorAll<HTMLInputElement>(".dt-row input[type=checkbox]")];
    expect(drawn.map((box) => box.checked)).toEqual([true, true, true, true]);
    expect(screen.getByText(`${drawn.length} facture(s) selectionnee(s)`)).toBeTruthy();
    vi.spyOn(window, "confirm").mockReturnValue(true);
    fireEvent.click(button("Supprimer selection"));
    expect(current().invoices).toEqual([]);
  });

  it("drops from the selection and the detail panel what a new filter hides", async () => {
    await showScreen();
    tick("FAC-2026-0004");
    tick("FAC-2026-0002");
    fireEvent.click(rowOf("FAC-2026-0002"));
    expect(screen.getByRole("region", { name: "Détail de la facture" })).toBeTruthy();
    fireEvent.click(button("Impayees (2)"));
    expect(screen.getByText("1 facture(s) selectionnee(s)")).toBeTruthy();
    expect(screen.queryByRole("region", { name: "Détail de la facture" })).toBeNull();
    fireEvent.click(button("Toutes (4)"));
    expect(screen.queryByRole("region", { name: "Détail de la facture" })).toBeNull();
    expect(screen.getByText("1 facture(s) selectionnee(s)")).toBeTruthy();
  });

  it("records a payment from the detail panel; settling it under the unpaid filter closes the panel", async () => {
    const { current } = await showScreen();
    fireEvent.click(button("Impayees (2)"));
    fireEvent.click(rowOf("FAC-2026-0004"));
    const panel = screen.getByRole("region", { name: "Détail de la facture" });
    const dueLine = panel.querySelector(".invoice-detail-state-line.danger");
    expect(dueLine?.textContent).toBe("En retard depuis le 01 Jan");
    // The month's English name is said as English on the French page.
    expect(
      within(dueLine as HTMLElement)
        .getByText("01 Jan")
        .getAttribute("lang"),
    ).toBe("en");
    fireEvent.click(within(panel).getByRole("button", { name: "+ Paiement" }));
    expect(screen.getByRole("dialog", { name: "Paiement · FAC-2026-0004" })).toBeTruthy();
    await act(async () => fireEvent.click(button("Valider")));

    expect(toast.success).toHaveBeenCalledWith("Paiement ajouté");
    expect(current().invoices[0]).toMatchObject({ id: "inv-a", paymentStatus: "paid" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(screen.queryByRole("region", { name: "Détail de la facture" })).toBeNull();
  });

  it("prints, sends by WhatsApp, re-creates and deletes one invoice", async () => {
    const { current, location } = await showScreen();
    fireEvent.click(within(rowOf("FAC-2026-0004")).getByRole("button", { name: "Imprimer" }));
    expect(printInvoice).toHaveBeenCalledWith(
      expect.objectContaining({ id: "inv-a" }),
      expect.objectContaining({ id: "client-1" }),
      current().settings,
    );
    expect(screen.queryByRole("region", { name: "Détail de la facture" })).toBeNull();

    openWhatsapp.mockResolvedValueOnce({}).mockRejectedValueOnce(new Error("no browser"));
    await act(async () => fireEvent.click(within(rowOf("FAC-2026-0004")).getByRole("button", { name: "WhatsApp" })));
    expect(openWhatsapp).toHaveBeenCalledWith("0612345678", expect.stringContaining("FAC-2026-0004"));
    expect(toast.success).toHaveBeenCalledWith("WhatsApp ouvert");
    expect(current().invoices[0]?.lastWhatsappSentAt).toBeDefined();
    await act(async () => fireEvent.click(within(rowOf("FAC-2026-0003")).getByRole("button", { name: "WhatsApp" })));
    expect(toast.error).toHaveBeenCalledWith("Impossible");
    expect(current().invoices[1]?.lastWhatsappSentAt).toBeUndefined();

    fireEvent.click(rowOf("FAC-2026-0003"));
    fireEvent.click(button("Recréer"));
    const copy = current().invoices.find((i) => !["inv-a", "inv-b", "inv-c", "inv-d"].includes(i.id));
    expect(copy).toMatchObject({ clientId: "client-2", paymentStatus: "unpaid", total: 80 });
    expect(toast.success).toHaveBeenCalledWith("Facture recréée");
    expect(location.history?.at(-1)).toBe(`/invoices/${copy?.id}/edit`);

    const confirm = vi.spyOn(window, "confirm").mockReturnValueOnce(false).mockReturnValueOnce(true);
    fireEvent.click(rowOf("FAC-2026-0003"));
    fireEvent.click(button("Supprimer"));
    expect(confirm).toHaveBeenLastCalledWith("Supprimer FAC-2026-0003 ?");
    expect(current().invoices.some((i) => i.id === "inv-b")).toBe(true);
    fireEvent.click(button("Supprimer"));
    expect(current().invoices.some((i) => i.id === "inv-b")).toBe(false);
    expect(toast.success).toHaveBeenCalledWith("Supprimée");
  });

  it("opens an invoice's detail under its row and works it with the keyboard alone", async () => {
    await showScreen();
    const detail = () => screen.queryByRole("region", { name: "Détail de la facture" });
    const control = (number: string) => within(rowOf(number)).getByRole("button", { name: new RegExp(number) });
    const thirdRow = rowOf("FAC-2026-0002");
    const third = control("FAC-2026-0002");
    expect(third.getAttribute("aria-expanded")).toBe("false");
    third.focus();
    fireEvent.keyDown(third, { key: "ArrowUp" });
    expect(document.activeElement).toBe(control("FAC-2026-0003"));
    fireEvent.keyDown(document.activeElement!, { key: "ArrowDown" });
    expect(document.activeElement).toBe(third);

    // Enter and Space press the row's button, which opens the detail and says so.
    fireEvent.click(third, { detail: 0 });
    expect(thirdRow.nextElementSibling?.contains(detail())).toBe(true);
    expect(within(detail()!).getByText("FAC-2026-0002 — Amal Bennani")).toBeTruthy();
    expect(third.getAttribute("aria-expanded")).toBe("true");
    expect(document.getElementById(third.getAttribute("aria-controls")!)).toBe(detail());
    // Keys inside the row's own controls stay theirs.
    fireEvent.keyDown(within(thirdRow).getByLabelText("Selectionner FAC-2026-0002"), { key: "Enter" });
    expect(detail()).toBeTruthy();
    fireEvent.keyDown(within(detail()!).getByRole("button", { name: "Imprimer" }), { key: "Escape" });
    expect(detail()).toBeNull();
    expect(document.activeElement).toBe(third);
    expect(third.getAttribute("aria-expanded")).toBe("false");

    fireEvent.click(third, { detail: 0 });
    fireEvent.click(within(detail()!).getByRole("button", { name: "Fermer" }));
    expect(detail()).toBeNull();
    expect(document.activeElement).toBe(third);

    const first = rowOf("FAC-2026-0004");
    const firstControl = control("FAC-2026-0004");
    fireEvent.click(first);
    expect(first.nextElementSibling?.contains(detail())).toBe(true);
    fireEvent.keyDown(firstControl, { key: "Escape" });
    expect(detail()).toBeNull();
  });

  it('gives the focus back to "+ Paiement" after a payment, and to the search once the filter hides its row', async () => {
    const { current } = await showScreen();
    fireEvent.click(rowOf("FAC-2026-0003"));
    const pay = () =>
      within(screen.getByRole("region", { name: "Détail de la facture" })).getByRole("button", { name: "+ Paiement" });
    pay().focus();
    fireEvent.click(pay());
    const dialog = await screen.findByRole("dialog");
    // Escape leaves the payment dialog open; "Annuler" closes it and the focus comes back.
    fireEvent.keyDown(within(dialog).getByLabelText("Montant (MAD)"), { key: "Escape" });
    expect(screen.getByRole("dialog")).toBeTruthy();
    fireEvent.click(within(dialog).getByRole("button", { name: "Annuler" }));
    await waitFor(() => expect(document.activeElement).toBe(pay()));

    fireEvent.click(button("Impayees (2)"));
    fireEvent.click(rowOf("FAC-2026-0004"));
    pay().focus();
    fireEvent.click(pay());
    const amount = within(await screen.findByRole("dialog")).getByLabelText("Montant (MAD)");
    await act(async () => fireEvent.keyDown(amount, { key: "Enter" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(current().invoices.find((i) => i.id === "inv-a")?.paymentStatus).toBe("paid");
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole("searchbox")));
  });

  it("deletes the selected results after the window's confirmation", async () => {
    const { current } = await showScreen();
    vi.spyOn(window, "confirm").mockReturnValue(true);
    tick("FAC-2026-0004");
    tick("FAC-2026-0002");
    fireEvent.click(button("Supprimer selection"));
    expect(window.confirm).toHaveBeenCalledWith("Supprimer 2 facture(s) selectionnee(s) ?");
    expect(current().invoices.map((i) => i.id)).toEqual(["inv-b", "inv-d"]);
    expect(toast.success).toHaveBeenCalledWith("2 facture(s) supprimee(s)");
    expect(screen.queryByText(/selectionnee\(s\)$/)).toBeNull();
  });
});
