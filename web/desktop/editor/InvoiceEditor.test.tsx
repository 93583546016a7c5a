// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { createAppStore } from "../store/appStore";
import { hostBridge } from "../store/host/bridge";
import { RETRY_DELAYS_MS } from "../store/retrySchedule";
import { createFakeHost } from "../store/host/fakeHost";
import { createFakeShell } from "../store/host/fakeShell";
import { serializeAppState } from "../store/documentText";
import { createMemoryStore, type MemoryStore } from "../store/memoryStore";
import { client, createTestEnv, documentWith, invoice, line } from "../store/document/testSupport";
import type { AppState } from "../store/document/types";
import { App } from "../screens/shell/App";
import { preloadScreens } from "../screens/shell/routes";
import { readItemForm } from "./dialogs/NewItemDialog";
import { DRAFT_STORAGE_KEY } from "./draft";
import { AUTOSAVE_DELAY_MS } from "./editorSession";
import { stubMatchMedia } from "../screens/shell/matchMediaStub";

const printInvoice = vi.hoisted(() => vi.fn());
vi.mock("../print/driver", async (original) => ({ ...(await original<object>()), printInvoice }));

beforeAll(stubMatchMedia);
// The window loads its other screens once the first frame is drawn: these tests start after that.
beforeAll(() => preloadScreens());

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
  vi.setSystemTime(new Date("2026-03-05T10:00:00"));
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  delete window.__QUORIX_SHELL__;
  localStorage.clear();
  window.history.replaceState(null, "", "/");
});

const amal = client("client-amal", "Amal Berrada", { phone: "0612345678" });
const stored = invoice({
  id: "inv-7",
  invoiceNumber: "FAC-2026-0007",
  clientId: "client-amal",
  issueDate: "2026-02-01",
  lineItems: [line(120, "Audit", { id: "line-a" })],
});
const baseDocument = () => documentWith({ clients: [amal], invoices: [stored], nextInvoiceNumber: 8 });

async function openAt(path: string, state: AppState = baseDocument()): Promise<MemoryStore> {
  window.history.replaceState(null, "", path);
  const memory = createMemoryStore(state);
  render(<App store={memory.store} />);
  await act(() => memory.store.ready());
  return memory;
}

const wait = (ms: number) => act(() => void vi.advanceTimersByTime(ms));
const lastDocument = (memory: MemoryStore): AppState => JSON.parse(memory.writes.at(-1) ?? "null");
const totalBox = () => screen.getByLabelText("Total", { selector: "output" });
const printButton = () => screen.getByRole("button", { name: /Imprimer/ }) as HTMLButtonElement;
// Lets pending promises run and the toast area draw (it waits a tick of its own).
const settle = async () => {
  await act(async () => {});
  await wait(50);
};
const type = (element: HTMLElement, value: string) => fireEvent.change(element, { target: { value } });

function pickAmal() {
  const search = screen.getByPlaceholderText("Nom ou telephone du client...");
  fireEvent.focus(search);
  type(search, "amal");
  fireEvent.mouseDown(screen.getByRole("option", { name: /Amal Berrada/ }));
}

describe("writing a new invoice", () => {
  it("shows the total as a price is typed and numbers the invoice 900 ms after the last change", async () => {
    const memory = await openAt("/");
    pickAmal();
    type(screen.getByLabelText("Description ligne 1"), "Pose porte");
    type(screen.getByLabelText("Montant ligne 1"), "2*150+40");
    expect(totalBox().textContent).toBe("340,00 MAD");
    expect(screen.getByText("Total 340,00 MAD")).toBeTruthy();
    expect(screen.getByText("En attente…")).toBeTruthy();

    await wait(AUTOSAVE_DELAY_MS - 1);
    expect(lastDocument(memory).invoices).toHaveLength(1);
    await wait(1);
    const saved = lastDocument(memory).invoices.find((inv) => inv.id !== "inv-7");
    expect(saved).toMatchObject({ invoiceNumber: "FAC-2026-0008", total: 340, clientId: "client-amal" });
    expect(saved?.lineItems).toMatchObject([{ description: "Pose porte", priceExpression: "2*150+40", price: 340 }]);
    expect(screen.getByText("✓ Enregistré — FAC-2026-0008")).toBeTruthy();
    expect(screen.getByText("Pret pour impression et partage")).toBeTruthy();
    expect(JSON.parse(localStorage.getItem(DRAFT_STORAGE_KEY) ?? "{}").savedInvoiceId).toBe(saved?.id);
  });

  it("marks an invalid amount and warns, without blocking", async () => {
    await openAt("/");
    pickAmal();
    type(screen.getByLabelText("Description ligne 1"), "Bois");
    type(screen.getByLabelText("Montant ligne 1"), "12abc");
    expect(screen.getByLabelText("Montant ligne 1").getAttribute("aria-invalid")).toBe("true");
    expect(screen.getByText("1 montant(s) invalide(s) a corriger avant impression.")).toBeTruthy();
    expect(screen.getByText("Corrections requises")).toBeTruthy();
  });

  it("shortcuts add a row from inside a field, and offer a new invoice only once saved", async () => {
    await openAt("/");
    const description = screen.getByLabelText("Description ligne 1");
    fireEvent.keyDown(description, { key: "L", ctrlKey: true, shiftKey: true });
    expect(screen.getByLabelText("Description ligne 2").getAttribute("placeholder")).toBe("Description…");
    expect(document.activeElement).toBe(screen.getByLabelText("Description ligne 2"));
    fireEvent.keyDown(description, { key: "N", ctrlKey: true, shiftKey: true });
    expect(screen.getByLabelText("Description ligne 2")).toBeTruthy();
    expect(screen.queryByText("+ Nouvelle facture")).toBeNull();
  });

  it("adds a client from the search text through the dialog", async () => {
    const memory = await openAt("/");
    const search = screen.getByPlaceholderText("Nom ou telephone du client...");
    fireEvent.focus(search);
    type(search, "Nadia");
    expect(screen.getByText("Aucun client trouvé")).toBeTruthy();
    fireEvent.mouseDown(screen.getByText("Nouveau client"));
    const name = screen.getByPlaceholderText("Nom complet") as HTMLInputElement;
    expect(name.value).toBe("Nadia");
    type(screen.getByPlaceholderText("+212 6…"), " 0661 ");
    fireEvent.keyDown(name, { key: "Enter" });
    expect(screen.queryByRole("dialog")).toBeNull();
    // The search that opened the dialog gave way to the client: writing goes on in the first line.
    await wait(1);
    expect(document.activeElement).toBe(screen.getByLabelText("Description ligne 1"));
    await settle();
    expect(lastDocument(memory).clients.find((c) => c.fullName === "Nadia")).toMatchObject({
      phone: "0661",
      city: "Casablanca",
      address: "Casablanca",
    });
    expect(screen.getByText("Nadia")).toBeTruthy();
    expect((screen.getByLabelText("Numéro WhatsApp") as HTMLInputElement).value).toBe("0661");
  });
});

describe("the client search by keyboard", () => {
  const ecole = client("client-ecole", "École Tazi", { phone: "0522000000", city: "Fès" });
  const openWithClients = () => openAt("/", documentWith({ clients: [amal, ecole], nextInvoiceNumber: 8 }));
  const searchField = () => screen.getByRole("combobox", { name: "Client à facturer" });
  const key = (element: HTMLElement, name: string) => fireEvent.keyDown(element, { key: name });

  it("is a combobox whose arrows point at an option that Enter picks, and writing goes on at line 1", async () => {
    await openWithClients();
    const search = searchField();
    act(() => search.focus());
    expect(search.getAttribute("aria-expanded")).toBe("true");
    const list = screen.getByRole("listbox", { name: "Clients" });
    expect(search.getAttribute("aria-controls")).toBe(list.id);
    expect(search.getAttribute("aria-activedescendant")).toBeNull();
    key(search, "ArrowDown");
    key(search, "ArrowDown");
    const second = within(list).getByRole("option", { name: /École Tazi/ });
    expect(search.getAttribute("aria-activedescendant")).toBe(second.id);
    expect(second.getAttribute("aria-selected")).toBe("true");
    key(search, "ArrowDown");
    expect(within(list).getByRole("option", { name: "Nouveau client" }).getAttribute("aria-selected")).toBe("true");
    key(search, "ArrowUp");
    key(search, "Enter");
    expect(screen.queryByRole("combobox", { name: "Client à facturer" })).toBeNull();
    expect(screen.getByText("École Tazi")).toBeTruthy();
    expect(document.activeElement).toBe(screen.getByLabelText("Description ligne 1"));
  });

  it("a business of many clients: the first are drawn at once, the rest frame by frame, and the option pointed at always", async () => {
    const many = Array.from({ length: 200 }, (_, i) => client(`client-${i}`, `Client ${String(i).padStart(3, "0")}`));
    await openAt("/", documentWith({ clients: many, nextInvoiceNumber: 8 }));
    const search = searchField();
    act(() => search.focus());
    const list = screen.getByRole("listbox", { name: "Clients" });
    const drawn = () =>
      within(list)
        .getAllByRole("option")
        .filter((option) => !option.textContent?.includes("Nouveau client"));
    expect(drawn().length).toBeLessThan(many.length);
    expect(drawn()[0]?.textContent).toContain("Client 000");
    // Up from "Nouveau client": the last client, drawn for the arrow.
    key(search, "ArrowUp");
    key(search, "ArrowUp");
    const last = within(list).getByRole("option", { name: /Client 199/ });
    expect(search.getAttribute("aria-activedescendant")).toBe(last.id);
    await wait(1000);
    expect(drawn().map((option) => option.textContent?.slice(0, 10))).toEqual(many.map((c) => c.fullName));
    // A new text starts from its first matches; Enter takes the one pointed at.
    type(search, "Client 19");
    key(search, "Enter");
    expect(screen.getByText("Client 190")).toBeTruthy();
  });

  it("a typed text without accents points at its client, and Enter takes it", async () => {
    await openWithClients();
    const search = searchField();
    act(() => search.focus());
    type(search, "ecole tazi");
    expect(screen.queryByText("Aucun client trouvé")).toBeNull();
    key(search, "Enter");
    expect(screen.getByText("École Tazi")).toBeTruthy();
  });

  it("leaving the field or Escape closes the list, which reopens with nothing pointed at; a text without a match opens the new-client dialog on Enter", async () => {
    await openWithClients();
    const search = searchField();
    act(() => search.focus());
    key(search, "ArrowDown");
    act(() => search.blur());
    await wait(200);
    expect(screen.queryByRole("listbox")).toBeNull();
    act(() => search.focus());
    expect(search.getAttribute("aria-expanded")).toBe("true");
    expect(search.getAttribute("aria-activedescendant")).toBeNull();
    key(search, "Escape");
    expect(search.getAttribute("aria-expanded")).toBe("false");
    expect(screen.queryByRole("listbox")).toBeNull();
    // A press in the field opens the list again.
    fireEvent.mouseDown(search);
    expect(screen.getByRole("listbox", { name: "Clients" })).toBeTruthy();
    expect(search.getAttribute("aria-expanded")).toBe("true");
    key(search, "Escape");
    type(search, "Nadia");
    expect(screen.getByText("Aucun client trouvé")).toBeTruthy();
    expect(screen.getByRole("option", { name: "Nouveau client" }).getAttribute("aria-selected")).toBe("true");
    key(search, "Enter");
    expect((screen.getByPlaceholderText("Nom complet") as HTMLInputElement).value).toBe("Nadia");
  });

  it("the WhatsApp suggestions take the arrows and Enter too, a typed number staying as typed", async () => {
    await openWithClients();
    const lookup = screen.getByRole("combobox", { name: "Numéro WhatsApp" });
    act(() => lookup.focus());
    type(lookup, "0699");
    key(lookup, "Enter");
    expect((lookup as HTMLInputElement).value).toBe("0699");
    type(lookup, "tazi");
    key(lookup, "ArrowDown");
    key(lookup, "Enter");
    expect((lookup as HTMLInputElement).value).toBe("0522000000");
    expect(lookup.getAttribute("aria-expanded")).toBe("false");
  });
});

describe("the keyboard in the editor's dialogs and lines", () => {
  it("Escape closes the new-client dialog, keeps what was typed and gives the focus back", async () => {
    await openAt("/");
    const search = screen.getByPlaceholderText("Nom ou telephone du client...");
    search.focus();
    fireEvent.focus(search);
    type(search, "Nadia");
    fireEvent.mouseDown(screen.getByText("Nouveau client"));
    type(screen.getByPlaceholderText("+212 6…"), "0661");
    fireEvent.keyDown(screen.getByPlaceholderText("+212 6…"), { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    await wait(1);
    expect(document.activeElement).toBe(search);
    // The shortcuts work again, and the dialog opens with what it held.
    fireEvent.keyDown(search, { key: "L", ctrlKey: true, shiftKey: true });
    expect(document.activeElement).toBe(screen.getByLabelText("Description ligne 2"));
    fireEvent.mouseDown(search);
    fireEvent.mouseDown(screen.getByText("Nouveau client"));
    expect((screen.getByPlaceholderText("+212 6…") as HTMLInputElement).value).toBe("0661");
  });

  it("keeps the remove buttons out of the Tab order, and puts a line removed by Ctrl+Delete back from the toast", async () => {
    const memory = await openAt("/");
    pickAmal();
    type(screen.getByLabelText("Description ligne 1"), "Pose porte");
    type(screen.getByLabelText("Montant ligne 1"), "300");
    fireEvent.keyDown(screen.getByLabelText("Montant ligne 1"), { key: "L", ctrlKey: true, shiftKey: true });
    type(screen.getByLabelText("Description ligne 2"), "Peinture");
    type(screen.getByLabelText("Montant ligne 2"), "80");
    fireEvent.keyDown(screen.getByLabelText("Montant ligne 2"), { key: "L", ctrlKey: true, shiftKey: true });
    for (const remove of screen.getAllByRole("button", { name: /^Supprimer ligne/ })) {
      expect(remove.tabIndex).toBe(-1);
    }

    fireEvent.keyDown(screen.getByLabelText("Montant ligne 1"), { key: "Delete", ctrlKey: true });
    expect((screen.getByLabelText("Description ligne 1") as HTMLInputElement).value).toBe("Peinture");
    expect(document.activeElement).toBe(screen.getByLabelText("Description ligne 1"));
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Annuler" }));
    const descriptions = () =>
      screen.getAllByLabelText(/^Description ligne/).map((input) => (input as HTMLInputElement).value);
    expect(descriptions()).toEqual(["Pose porte", "Peinture", ""]);
    expect(document.activeElement).toBe(screen.getByLabelText("Description ligne 1"));
    await wait(AUTOSAVE_DELAY_MS);
    await settle();
    expect(lastDocument(memory).invoices[0]?.lineItems.map((item) => item.description)).toEqual([
      "Pose porte",
      "Peinture",
    ]);

    // A blank line goes without a toast; the mouse's "×" removes at once, as it always did.
    fireEvent.keyDown(screen.getByLabelText("Description ligne 3"), { key: "Delete", ctrlKey: true });
    expect(screen.queryByLabelText("Description ligne 3")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Supprimer ligne 2" }), { detail: 1 });
    expect(descriptions()).toEqual(["Pose porte"]);
    await settle();
    expect(screen.queryByText("Ligne supprimée")).toBeNull();
  });
});

describe("a stored invoice", () => {
  it("opens without being rewritten, and saves after a change", async () => {
    const memory = await openAt("/invoices/inv-7/edit");
    const writesAfterLoad = memory.writes.length;
    expect(screen.getAllByText("FAC-2026-0007").length).toBeGreaterThan(0);
    await wait(AUTOSAVE_DELAY_MS * 3);
    expect(memory.writes.length).toBe(writesAfterLoad);

    type(screen.getByLabelText("Montant ligne 1"), "150");
    await wait(AUTOSAVE_DELAY_MS);
    expect(lastDocument(memory).invoices[0]).toMatchObject({ id: "inv-7", total: 150 });
  });

  it("an unknown invoice's location shows the not-found page and saves nothing", async () => {
    const memory = await openAt("/invoices/inv-404/edit");
    expect(screen.getByText("404 Page Not Found")).toBeTruthy();
    await wait(AUTOSAVE_DELAY_MS * 2);
    expect(lastDocument(memory).invoices.map((inv) => inv.id)).toEqual(["inv-7"]);
  });

  it("sends the saved invoice by WhatsApp after writing the pending change, and records it", async () => {
    const opened: string[] = [];
    const shell = createFakeShell({
      open_whatsapp: (args) => {
        opened.push(`${args?.phone} ${args?.message}`);
        return { phone: args?.phone, message: args?.message, url: "" };
      },
    });
    window.__QUORIX_SHELL__ = shell;
    const memory = await openAt("/invoices/inv-7/edit");
    type(screen.getByLabelText("Montant ligne 1"), "200");
    const send = screen.getByRole("button", { name: "Envoyer par WhatsApp" }) as HTMLButtonElement;
    expect(send.disabled).toBe(false);
    await act(async () => send.click());
    expect(opened).toEqual([expect.stringMatching(/^212612345678 .*FAC-2026-0007\n.*200,00 MAD/s)]);
    expect(lastDocument(memory).invoices[0]).toMatchObject({
      total: 200,
      isSeen: false,
      lastWhatsappSentAt: expect.any(String),
    });
    await settle();
    expect(screen.getByText("WhatsApp ouvert")).toBeTruthy();
  });

  it("reports a refused WhatsApp and records nothing", async () => {
    window.__QUORIX_SHELL__ = createFakeShell({
      open_whatsapp: () => {
        throw new Error("Invalid phone");
      },
    });
    const memory = await openAt("/invoices/inv-7/edit");
    await act(async () => (screen.getByRole("button", { name: "Envoyer par WhatsApp" }) as HTMLButtonElement).click());
    await settle();
    expect(screen.getByText("Impossible d'ouvrir WhatsApp")).toBeTruthy();
    expect(lastDocument(memory).invoices[0]?.lastWhatsappSentAt).toBeUndefined();
  });
});

describe('"Nouvelle facture"', () => {
  // An empty invoice, the keyboard at its first field, whose list of clients the focus opens.
  const blankEditor = () => {
    const search = screen.getByPlaceholderText("Nom ou telephone du client...");
    expect((screen.getByLabelText("Description ligne 1") as HTMLInputElement).value).toBe("");
    expect(document.activeElement).toBe(search);
    expect(search.getAttribute("aria-expanded")).toBe("true");
  };
  const navigation = (label: string) => screen.getByText(label, { selector: ".app-nav-item" });

  it("from the invoices screen and the navigation bar shows an empty invoice once the last one is saved", async () => {
    const memory = await openAt("/");
    pickAmal();
    type(screen.getByLabelText("Description ligne 1"), "Pose porte");
    type(screen.getByLabelText("Montant ligne 1"), "800");
    await wait(AUTOSAVE_DELAY_MS);
    const first = lastDocument(memory).invoices.find((inv) => inv.id !== "inv-7")!;

    fireEvent.click(navigation("Factures"));
    fireEvent.click(screen.getByRole("button", { name: "+ Nouvelle facture" }));
    blankEditor();

    pickAmal();
    type(screen.getByLabelText("Description ligne 1"), "Peinture");
    await wait(AUTOSAVE_DELAY_MS);
    fireEvent.click(navigation("Nouvelle facture"));
    blankEditor();
    await wait(AUTOSAVE_DELAY_MS);
    const invoices = lastDocument(memory).invoices;
    expect(invoices).toHaveLength(3);
    expect(invoices.find((inv) => inv.id === first.id)).toMatchObject({
      total: 800,
      lineItems: [{ description: "Pose porte" }],
    });
  });

  it("from the editor itself (the shortcut, the paper's button, the rail's) starts at the client search", async () => {
    await openAt("/");
    const saveOne = async (description: string) => {
      pickAmal();
      type(screen.getByLabelText("Description ligne 1"), description);
      await wait(AUTOSAVE_DELAY_MS);
    };
    await saveOne("Pose porte");
    fireEvent.keyDown(screen.getByLabelText("Description ligne 1"), { key: "N", ctrlKey: true, shiftKey: true });
    blankEditor();
    await saveOne("Peinture");
    fireEvent.click(screen.getByRole("button", { name: "+ Nouvelle facture" }));
    blankEditor();
    await saveOne("Vitrage");
    fireEvent.click(screen.getByRole("button", { name: /^Nouvelle facture/ }));
    blankEditor();
  });

  it("keeps a draft that was never saved", async () => {
    await openAt("/invoices/inv-7/edit");
    fireEvent.click(navigation("Nouvelle facture"));
    type(screen.getByLabelText("Description ligne 1"), "Sans client");
    fireEvent.click(navigation("Factures"));
    fireEvent.click(screen.getByRole("button", { name: "+ Nouvelle facture" }));
    expect((screen.getByLabelText("Description ligne 1") as HTMLInputElement).value).toBe("Sans client");
    expect(document.activeElement).toBe(screen.getByPlaceholderText("Nom ou telephone du client..."));
  });
});

describe("a change made just before leaving", () => {
  it("is written when another screen opens", async () => {
    const memory = await openAt("/invoices/inv-7/edit");
    type(screen.getByLabelText("Montant ligne 1"), "8000");
    fireEvent.click(screen.getByText("Factures", { selector: ".app-nav-item" }));
    await settle();
    expect(lastDocument(memory).invoices[0]).toMatchObject({ id: "inv-7", total: 8000 });
  });

  it("is written into the store when the window is about to close", async () => {
    const shell = createFakeShell();
    window.__QUORIX_SHELL__ = shell;
    const memory = await openAt("/invoices/inv-7/edit");
    type(screen.getByLabelText("Montant ligne 1"), "8000");
    await act(() => shell.runBeforeClose());
    expect(memory.store.getSnapshot().state.invoices[0]).toMatchObject({ id: "inv-7", total: 8000 });
  });
});

describe("the save indicator and the rail", () => {
  const indicator = () => document.querySelector(".save-indicator")?.textContent;
  const rail = () => document.querySelector(".rail-status-card")?.textContent ?? "";
  const addRow = (description: string, amount: string) => {
    fireEvent.click(screen.getByRole("button", { name: /^ ?Ajouter ligne$/ }));
    type(screen.getByLabelText("Description ligne 2"), description);
    type(screen.getByLabelText("Montant ligne 2"), amount);
  };

  it("say saved only for what the document holds", async () => {
    await openAt("/invoices/inv-7/edit");
    expect(indicator()).toBe("✓ Enregistré — FAC-2026-0007");
    type(screen.getByLabelText("Montant ligne 1"), "150");
    expect(indicator()).toBe("En attente…");
    await wait(AUTOSAVE_DELAY_MS);
    expect(indicator()).toBe("✓ Enregistré — FAC-2026-0007");
    expect(rail()).toContain("Pret pour impression et partage");
  });

  it.each([
    ["an emptied issue date", () => type(screen.getByLabelText("Date:"), ""), "Date invalide — non enregistré"],
    ["a discount line of -500", () => addRow("Remise", "-500"), "Montant négatif non enregistré"],
    ["an amount that is no number", () => addRow("Bois", "12abc"), "Montant invalide — non enregistré"],
    ["an amount without description", () => addRow("", "50"), "Ligne sans description — non enregistrée"],
  ])("name the reason when the autosave holds %s", async (_name, change, reason) => {
    const memory = await openAt("/invoices/inv-7/edit");
    const writes = memory.writes.length;
    change();
    type(screen.getByPlaceholderText("Conditions de paiement, remarques…"), "Note tapée après");
    await wait(AUTOSAVE_DELAY_MS * 2);
    expect(indicator()).toBe(reason);
    expect(rail()).toContain(reason);
    expect(rail()).not.toContain("Pret pour impression");
    expect(screen.queryByText(/✓ Enregistré/)).toBeNull();
    if (reason === "Date invalide — non enregistré") expect(memory.writes.length).toBe(writes);
    // What would print is not what the paper shows: printing is refused, and says why.
    expect(printButton().disabled).toBe(true);
    expect(printButton().getAttribute("aria-describedby")).toBe("rail-share-refusal");
    expect(document.getElementById("rail-share-refusal")?.textContent).toBe(`Impression et envoi bloqués — ${reason}`);
  });

  // A date field passes through these while 2026 is typed digit by digit; 26 alone stays 0026.
  const implausibleDates = ["0002-12-17", "0020-12-17", "0202-12-17", "0026-12-17", "1899-12-31", "2100-01-01"];

  it.each(implausibleDates)("hold the date %j: never autosaved, nor written as the window closes", async (date) => {
    const shell = createFakeShell();
    window.__QUORIX_SHELL__ = shell;
    const memory = await openAt("/invoices/inv-7/edit");
    const writes = memory.writes.length;
    type(screen.getByLabelText("Date:"), date);
    type(screen.getByLabelText("Montant ligne 1"), "150");
    await wait(AUTOSAVE_DELAY_MS * 2);
    expect(indicator()).toBe("Date invalide — non enregistré");
    await act(() => shell.runBeforeClose());
    expect(memory.writes.length).toBe(writes);
    expect(memory.store.getSnapshot().state.invoices[0]).toMatchObject({ issueDate: "2026-02-01", total: 120 });
  });

  it("save a new invoice once the year typed digit by digit is whole, never on the way there", async () => {
    const memory = await openAt("/");
    pickAmal();
    type(screen.getByLabelText("Description ligne 1"), "Pose porte");
    type(screen.getByLabelText("Montant ligne 1"), "340");
    const date = screen.getByLabelText("Date:");
    for (const typed of implausibleDates.slice(0, 3)) {
      type(date, typed);
      await wait(AUTOSAVE_DELAY_MS);
      expect(indicator()).toBe("Date invalide — non enregistré");
    }
    type(date, "2026-12-17");
    await wait(AUTOSAVE_DELAY_MS);
    expect(indicator()).toBe("✓ Enregistré — FAC-2026-0008");
    const issueDates = memory.writes.flatMap((text) => (JSON.parse(text) as AppState).invoices.map((i) => i.issueDate));
    expect(new Set(issueDates)).toEqual(new Set(["2026-02-01", "2026-12-17"]));
  });

  it("name the host's refusal, and say saved once the host has taken the change", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const host = createFakeHost(serializeAppState(baseDocument()));
    window.__QUORIX_SHELL__ = host.shell;
    window.history.replaceState(null, "", "/invoices/inv-7/edit");
    const store = createAppStore({
      bridge: hostBridge,
      storage: null,
      env: createTestEnv(),
      toast: { success() {}, error() {} },
    });
    render(<App store={store} />);
    await act(() => store.ready());
    await settle();
    expect(indicator()).toBe("✓ Enregistré — FAC-2026-0007");

    host.failWrites("database is locked", "busy");
    type(screen.getByLabelText("Montant ligne 1"), "150");
    await wait(AUTOSAVE_DELAY_MS);
    await settle();
    const refused = "Non enregistré — la base de données est occupée par un autre programme";
    expect(indicator()).toBe(refused);
    expect(rail()).toContain(refused);

    host.failWrites(null);
    await wait(RETRY_DELAYS_MS[0]);
    await settle();
    expect(indicator()).toBe("✓ Enregistré — FAC-2026-0007");
    expect(JSON.parse(host.text()!).invoices[0]).toMatchObject({ id: "inv-7", total: 150 });
  });

  it("refuses to print or send while a discount line is held, so no total goes out that the paper does not show", async () => {
    printInvoice.mockClear();
    const memory = await openAt("/invoices/inv-7/edit");
    type(screen.getByLabelText("Montant ligne 1"), "1000");
    await wait(AUTOSAVE_DELAY_MS);
    expect(printButton().disabled).toBe(false);

    addRow("Remise", "-200");
    expect(totalBox().textContent).toBe("800,00 MAD");
    await wait(AUTOSAVE_DELAY_MS);
    expect(memory.store.getSnapshot().state.invoices[0]).toMatchObject({ id: "inv-7", total: 1000 });
    expect(printButton().disabled).toBe(true);
    expect(screen.getByText("Impression et envoi bloqués — Montant négatif non enregistré")).toBeTruthy();
    const whatsapp = screen.getByRole("button", { name: "Envoyer par WhatsApp" }) as HTMLButtonElement;
    expect(whatsapp.disabled).toBe(true);
    expect(whatsapp.getAttribute("aria-describedby")).toBe("rail-share-refusal");
    fireEvent.click(printButton());
    expect(printInvoice).not.toHaveBeenCalled();

    // Once the line is gone the paper and the store agree again, and the print is the one on screen.
    fireEvent.click(screen.getByRole("button", { name: "Supprimer ligne 2" }));
    expect(totalBox().textContent).toBe("1.000,00 MAD");
    expect(screen.queryByText(/Impression et envoi bloqués/)).toBeNull();
    fireEvent.click(printButton());
    expect(printInvoice).toHaveBeenCalledTimes(1);
    expect(printInvoice.mock.calls[0]![0]).toMatchObject({ id: "inv-7", total: 1000 });
  });

  it("marks a negative amount as an invalid one, and keeps it in the on-screen total", async () => {
    await openAt("/invoices/inv-7/edit");
    addRow("Remise", "-20");
    expect(screen.getByLabelText("Montant ligne 2").getAttribute("aria-invalid")).toBe("true");
    expect(totalBox().textContent).toBe("100,00 MAD");
  });
});

describe("the new-item form", () => {
  it.each([
    [
      { name: " ", price: "5", qty: "1", unit: "", note: "" },
      { ok: false, message: "Nom d'item requis" },
    ],
    [
      { name: "Pose", price: "-1", qty: "1", unit: "", note: "" },
      { ok: false, message: "Prix invalide" },
    ],
    [
      { name: "Pose", price: "abc", qty: "1", unit: "", note: "" },
      { ok: false, message: "Prix invalide" },
    ],
    [
      { name: " Pose ", price: "", qty: "", unit: " m2 ", note: " " },
      { ok: true, service: { name: "Pose", defaultPrice: 0, defaultQty: 1, defaultUnit: "m2" } },
    ],
    [
      { name: "Pose", price: "99.5", qty: "2.5", unit: "", note: "blanc" },
      { ok: true, service: { name: "Pose", defaultPrice: 99.5, defaultQty: 2.5, defaultNote: "blanc" } },
    ],
    [
      { name: "Pose", price: "1", qty: "0", unit: "", note: "" },
      { ok: true, service: { name: "Pose", defaultPrice: 1, defaultQty: 1 } },
    ],
  ])("reads %j", (form, expected) => {
    expect(readItemForm(form)).toEqual(expected);
  });
});

describe("the item strip with hundreds of remembered items", () => {
  const items = Array.from({ length: 300 }, (_, i) => ({
    id: `srv-${i}`,
    name: i === 150 ? "Remplacement chauffe-eau" : `Item ${String(i).padStart(3, "0")}`,
    defaultPrice: 340,
    defaultQty: 1,
    createdAt: new Date(Date.UTC(2025, 0, 1) + i * 60_000).toISOString(),
  }));
  const openWithItems = () => openAt("/", documentWith({ clients: [amal], services: items }));
  const chipTitles = () =>
    Array.from(document.querySelectorAll(".inv-item-strip .inv-item-chip-title"), (node) => node.textContent);
  const strip = () => document.querySelector(".inv-item-strip") as HTMLElement;
  const description = (n: number) => screen.getByLabelText(`Description ligne ${n}`) as HTMLInputElement;
  const amount = (n: number) => screen.getByLabelText(`Montant ligne ${n}`) as HTMLInputElement;

  it("shows a few items, the latest first, and those matching the line being written, which a click completes", async () => {
    await openWithItems();
    expect(chipTitles()).toEqual(["Item 299", "Item 298", "Item 297", "Item 296", "Item 295", "Item 294"]);
    expect(screen.getByRole("button", { name: "Tous les items (300)" })).toBeTruthy();

    fireEvent.focus(description(1));
    type(description(1), "chauffe");
    expect(chipTitles()).toHaveLength(6);
    expect(chipTitles()[0]).toBe("Remplacement chauffe-eau");
    fireEvent.click(within(strip()).getByText("Remplacement chauffe-eau"));
    expect(description(1).value).toBe("Remplacement chauffe-eau");
    expect(amount(1).value).toBe("340");
    expect(screen.queryByLabelText("Description ligne 2")).toBeNull();
  });

  it("opens every item from the strip and picks one with the keyboard alone", async () => {
    await openWithItems();
    const toggle = screen.getByRole("button", { name: "Tous les items (300)" });
    fireEvent.click(toggle);
    expect(toggle.getAttribute("aria-expanded")).toBe("true");
    const search = screen.getByLabelText("Chercher un item");
    expect(document.activeElement).toBe(search);
    const picker = screen.getByRole("group", { name: "Tous les items" });
    expect(within(picker).getAllByRole("button")).toHaveLength(300);

    type(search, "item 01");
    fireEvent.keyDown(search, { key: "ArrowDown" });
    expect(document.activeElement?.textContent).toMatch(/^Item 010/);
    fireEvent.keyDown(document.activeElement!, { key: "ArrowDown" });
    expect(document.activeElement?.textContent).toMatch(/^Item 011/);
    fireEvent.click(document.activeElement!);
    expect(screen.queryByRole("group", { name: "Tous les items" })).toBeNull();
    expect(document.activeElement).toBe(toggle);
    expect([description(1).value, amount(1).value]).toEqual(["Item 011", "340"]);

    fireEvent.click(toggle);
    type(screen.getByLabelText("Chercher un item"), "chauffe");
    fireEvent.keyDown(screen.getByLabelText("Chercher un item"), { key: "Enter" });
    expect(description(2).value).toBe("Remplacement chauffe-eau");

    fireEvent.click(toggle);
    fireEvent.keyDown(screen.getByLabelText("Chercher un item"), { key: "Escape" });
    expect(screen.queryByRole("group", { name: "Tous les items" })).toBeNull();
    expect(document.activeElement).toBe(toggle);
  });
});
