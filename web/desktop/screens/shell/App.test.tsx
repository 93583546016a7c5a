// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { toast } from "sonner";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { navigate } from "wouter/use-browser-location";
import { documentWith, invoice } from "../../store/document/testSupport";
import type { AppState } from "../../store/document/types";
import { App } from "./App";
import { preloadScreens } from "./routes";
import { Card, CardContent } from "./cards";
import { createMemoryStore } from "../../store/memoryStore";
import { pageLanguageTag } from "./navigation";
import { stubMatchMedia } from "./matchMediaStub";

beforeAll(stubMatchMedia);
// The window loads its other screens once the first frame is drawn: these tests start after that.
beforeAll(() => preloadScreens());

afterEach(() => {
  cleanup();
  window.history.replaceState(null, "", "/");
});

async function openAt(path: string, state: AppState = documentWith({ invoices: [invoice({ id: "inv-1" })] })) {
  window.history.replaceState(null, "", path);
  const memory = createMemoryStore(state);
  render(<App store={memory.store} />);
  await act(() => memory.store.ready());
  return memory;
}

const activeLabels = () => [...document.querySelectorAll(".app-nav-item.active")].map((item) => item.textContent);
const showsEditor = () => document.querySelector(".inv-editor-layout") !== null;
const showsNotFound = () => screen.queryByText("404 Page Not Found") !== null;

describe("routes and navigation", () => {
  it.each([
    ["/", ["Nouvelle facture"]],
    ["/invoices/new", ["Factures"]],
    ["/invoices/inv-1/edit", ["Factures"]],
  ])("%s shows the editor with %s highlighted", async (path, active) => {
    await openAt(path);
    expect(showsEditor()).toBe(true);
    expect(activeLabels()).toEqual(active);
  });

  it("matches without regard to case or a trailing slash", async () => {
    await openAt("/Invoices/");
    expect(screen.getByRole("heading", { name: "Factures" })).toBeTruthy();
    expect(showsNotFound()).toBe(false);
  });

  it.each(["/invoices/inv-1", "/invoices/inv-1/edit/x", "/nowhere"])(
    "%s shows the not-found page under the navigation bar",
    async (path) => {
      await openAt(path);
      expect(showsNotFound()).toBe(true);
      expect(document.querySelector(".app-nav")).not.toBeNull();
      expect(showsEditor()).toBe(false);
    },
  );

  it.each(["/quotes/abc/edit", "/quotes", "/quotes/new", "/products"])("%s ends on the new invoice", async (path) => {
    await openAt(path);
    await waitFor(() => expect(window.location.pathname).toBe("/"));
    expect(showsEditor()).toBe(true);
    expect(activeLabels()).toEqual(["Nouvelle facture"]);
  });

  it("moves between screens without reloading, keeping toasts", async () => {
    await openAt("/");
    act(() => void toast.success("Facture enregistrée"));
    await screen.findByText("Facture enregistrée");
    act(() => screen.getByText("Clients").click());
    expect(window.location.pathname).toBe("/clients");
    expect(activeLabels()).toEqual(["Clients"]);
    act(() => navigate("/settings"));
    expect(activeLabels()).toEqual(["Réglages"]);
    expect(screen.getByText("Facture enregistrée")).toBeTruthy();
    expect(document.querySelector("[data-sonner-toaster]")?.getAttribute("data-y-position")).toBe("bottom");
    expect(document.querySelector("[data-sonner-toaster]")?.getAttribute("data-x-position")).toBe("right");
  });

  it("keeps the new invoice's editor mounted between / and /invoices/new", async () => {
    await openAt("/");
    const editor = document.querySelector(".inv-editor-layout");
    act(() => navigate("/invoices/new"));
    expect(document.querySelector(".inv-editor-layout")).toBe(editor);
    act(() => navigate("/invoices/inv-1/edit"));
    expect(document.querySelector(".inv-editor-layout")).not.toBe(editor);
  });

  it("brands the bar with a link home and keeps the light theme", async () => {
    await openAt("/clients");
    const brand = screen.getByRole("link", { name: "Quorix Telu" });
    expect(brand.getAttribute("href")).toBe("/");
    await waitFor(() => expect(document.documentElement.classList.contains("light")).toBe(true));
    expect(localStorage.getItem("theme")).toBe("light");
  });
});

describe("leaving the settings with edits not saved", () => {
  const city = () =>
    screen
      .getByText("Ville", { selector: ".settings-label" })
      .parentElement!.querySelector("input") as HTMLInputElement;
  const goToClients = () => act(() => screen.getByText("Clients", { selector: ".app-nav-item" }).click());

  it.each([
    ["Enregistrer", "/clients", "Tanger"],
    ["Ne pas enregistrer", "/clients", "Rabat"],
    ["Rester", "/settings", "Rabat"],
  ])("asks first; %s", async (choice, path, storedCity) => {
    const state = documentWith({});
    state.settings.city = "Rabat";
    const memory = await openAt("/settings", state);
    fireEvent.change(city(), { target: { value: "Tanger" } });
    goToClients();
    const dialog = screen.getByRole("dialog", { name: "Réglages non enregistrés" });
    expect(window.location.pathname).toBe("/settings");
    act(() => within(dialog).getByRole("button", { name: choice }).click());
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(window.location.pathname).toBe(path);
    expect(memory.store.getSnapshot().state.settings.city).toBe(storedCity);
    if (path === "/settings") expect(city().value).toBe("Tanger");
  });

  it("asks nothing when nothing was changed", async () => {
    await openAt("/settings");
    goToClients();
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(window.location.pathname).toBe("/clients");
  });
});

describe("page language", () => {
  it.each([
    ["darija", "ar"],
    ["fr", "fr"],
    ["en", "fr"],
    [undefined, "fr"],
  ])("language %s gives lang %s", (language, tag) => {
    expect(pageLanguageTag(language)).toBe(tag);
  });

  it("follows the stored language once it loads", async () => {
    const state = documentWith({});
    state.settings.language = "darija";
    await openAt("/", state);
    await waitFor(() => expect(document.documentElement.lang).toBe("ar"));
    expect(document.documentElement.dir).toBe("");
    expect(screen.getByText("Nouvelle facture")).toBeTruthy();
  });
});

describe("cards", () => {
  it("puts the caller's classes after the base ones, the later winning", () => {
    render(
      <Card className="w-full" data-testid="card">
        <CardContent className="pt-6" data-testid="content" />
      </Card>,
    );
    expect(screen.getByTestId("card").className).toBe("rounded-xl border bg-card text-card-foreground shadow w-full");
    expect(screen.getByTestId("content").className).toBe("p-6 pt-6");
    expect(CardContent.displayName).toBe("CardContent");
  });
});
