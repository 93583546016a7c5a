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

it("keeps every toast out of the Tab order, the first and those raised later", async () => {
  render(
    <>
      <button>Avant</button>
      <Toasts />
    </>,
  );
  act(() => void toast.success("Client ajouté"));
  await waitFor(() => expect(shownToasts()).toHaveLength(1));
  act(() => void toast.error("Prix invalide"));
  await waitFor(() => expect(shownToasts()).toHaveLength(2));
  expect(shownToasts().map((item) => item.tabIndex)).toEqual([-1, -1]);
});

it("leaves the toasts' list to the library's hotkey", async () => {
  render(
    <>
      <button>Avant</button>
      <Toasts />
    </>,
  );
  act(() => void toast.success("Paiement ajouté"));
  await waitFor(() => expect(shownToasts()).toHaveLength(1));
  screen.getByText("Avant").focus();
  fireEvent.keyDown(document, { key: "t", code: "KeyT", altKey: true });
  expect(document.activeElement?.hasAttribute("data-sonner-toaster")).toBe(true);
  expect(document.activeElement?.textContent).toContain("Paiement ajouté");
});
