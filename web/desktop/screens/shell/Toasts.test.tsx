// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { toast } from "sonner";
import { afterEach, beforeAll, expect, it } from "vitest";
import { stubMatchMedia } from "./matchMediaStub";
import { Toasts } from "./Toasts";

beforeAll(stubMatchMedia);
afterEach(() => {
  cleanup();
  toast.dismiss();
});

const shownToasts = () => [...document.querySelectorAll<HTMLElement>("[data-sonner-toast]")];
// What Tab would stop at in the toasts: the toasts themselves and their buttons.
const tabStops = () =>
  [...document.querySelectorAll<HTMLElement>("[data-sonner-toast], [data-sonner-toast] button")].map((stop) => [
    stop.tagName,
    stop.tabIndex,
  ]);

function renderPage() {
  render(
    <>
      <button>Avant</button>
      <Toasts />
    </>,
  );
}

it("keeps every toast and its buttons out of the Tab order, the first and those raised later", async () => {
  renderPage();
  act(() => void toast.success("Client ajouté"));
  await waitFor(() => expect(shownToasts()).toHaveLength(1));
  act(() => void toast("Ligne supprimée", { action: { label: "Annuler", onClick: () => {} } }));
  await waitFor(() => expect(shownToasts()).toHaveLength(2));
  expect(tabStops()).toEqual([
    ["LI", -1],
    ["BUTTON", -1],
    ["LI", -1],
  ]);
});

it("puts the toasts in the Tab order while the library's hotkey holds the focus on them", async () => {
  renderPage();
  act(() => void toast("Ligne supprimée", { action: { label: "Annuler", onClick: () => {} } }));
  await waitFor(() => expect(shownToasts()).toHaveLength(1));
  const before = screen.getByText("Avant");
  before.focus();

  fireEvent.keyDown(document, { key: "t", code: "KeyT", altKey: true });
  expect(document.activeElement?.hasAttribute("data-sonner-toaster")).toBe(true);
  expect(tabStops()).toEqual([
    ["LI", 0],
    ["BUTTON", 0],
  ]);

  // Leaving the toasts: the library gives the focus back, and they leave the Tab order again.
  act(() => before.focus());
  expect(document.activeElement).toBe(before);
  expect(tabStops()).toEqual([
    ["LI", -1],
    ["BUTTON", -1],
  ]);
});
