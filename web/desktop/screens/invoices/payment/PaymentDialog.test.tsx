// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { PaymentDialog, type PaymentDialogProps } from "./PaymentDialog";
import {
  ALREADY_SETTLED,
  EXCEEDS_REMAINING,
  IMAGE_TOO_LARGE,
  NOT_AN_IMAGE,
  NOT_POSITIVE,
  UNREADABLE_AMOUNT,
} from "./paymentForm";

const toast = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn() }));
vi.mock("sonner", () => ({ toast }));

afterEach(() => {
  cleanup();
  vi.clearAllMocks();
});

// The dialog selects its amount on its first frame: typing starts after that, as a person's does.
async function open(props: Partial<PaymentDialogProps> = {}) {
  const onOpenChange = vi.fn();
  const onSubmit = vi.fn(async () => {});
  const all = {
    open: true,
    onOpenChange,
    onSubmit,
    title: "Paiement · FAC-2026-0007",
    remainingAmount: 100.5,
    ...props,
  };
  const view = render(<PaymentDialog {...all} />);
  await act(() => new Promise<void>((resolve) => requestAnimationFrame(() => resolve())));
  return { ...all, view, amount: () => screen.getByLabelText("Montant (MAD)") as HTMLInputElement };
}

const validate = () => screen.getByRole("button", { name: /Valider|En cours/ }) as HTMLButtonElement;

describe("PaymentDialog", () => {
  it("proposes the remaining amount and submits the typed values", async () => {
    const user = userEvent.setup();
    const { amount, onSubmit, onOpenChange } = await open();
    expect(screen.getByRole("dialog", { name: "Paiement · FAC-2026-0007" })).toBeTruthy();
    expect(screen.getByText("100,50 MAD")).toBeTruthy();
    expect(amount().value).toBe("100.5");

    await user.click(screen.getByRole("button", { name: "Moitié" }));
    expect(amount().value).toBe("50.25");
    await user.click(screen.getByRole("button", { name: "Virement" }));
    await user.type(screen.getByLabelText("Note rapide"), "  acompte  ");
    const proof = new File(["png"], "recu.png", { type: "image/png" });
    await user.upload(screen.getByLabelText("Capture ou preuve (optionnel)"), proof);
    await user.click(validate());

    expect(onSubmit).toHaveBeenCalledWith({ amount: 50.25, method: "transfer", note: "acompte", proofFile: proof });
    expect(onOpenChange).toHaveBeenCalledWith(false);
  });

  it("stays disabled on a settled invoice, whatever is typed", async () => {
    const user = userEvent.setup();
    const { amount, onSubmit } = await open({ remainingAmount: undefined });
    expect(amount().value).toBe("0");
    expect(screen.getByText(ALREADY_SETTLED)).toBeTruthy();
    await user.click(screen.getByRole("button", { name: "Moitié" }));
    expect(amount().value).toBe("0.00");
    fireEvent.change(amount(), { target: { value: "10" } });
    expect(validate().disabled).toBe(true);
    fireEvent.keyDown(amount(), { key: "Enter" });
    expect(onSubmit).not.toHaveBeenCalled();
  });

  it("refuses an amount above the remaining one, also with Enter", async () => {
    const { amount, onSubmit } = await open();
    fireEvent.change(amount(), { target: { value: "100.501" } });
    expect(screen.getByText(EXCEEDS_REMAINING)).toBeTruthy();
    expect(validate().disabled).toBe(true);
    fireEvent.keyDown(amount(), { key: "Enter" });
    fireEvent.change(amount(), { target: { value: "" } });
    expect(validate().disabled).toBe(true);
    expect(onSubmit).not.toHaveBeenCalled();
  });

  it.each([
    ["1560,50", 1560.5],
    ["1 560,50", 1560.5],
    ["1 560.5", 1560.5],
  ])("takes %j typed with a comma, a point or spaces", async (text, submitted) => {
    const user = userEvent.setup();
    const { amount, onSubmit } = await open({ remainingAmount: 2000 });
    await user.clear(amount());
    await user.type(amount(), text);
    expect(amount().value).toBe(text);
    expect(amount().getAttribute("aria-invalid")).toBe("false");
    await user.click(validate());
    expect(onSubmit).toHaveBeenCalledWith({ amount: submitted, method: "cash" });
  });

  it.each([
    ["12abc", UNREADABLE_AMOUNT],
    ["1.560,50", UNREADABLE_AMOUNT],
    ["0", NOT_POSITIVE],
    ["", NOT_POSITIVE],
  ])("says why %j is refused", async (text, reason) => {
    const user = userEvent.setup();
    const { amount } = await open({ remainingAmount: 2000 });
    await user.clear(amount());
    if (text !== "") await user.type(amount(), text);
    expect(screen.getByText(reason)).toBeTruthy();
    expect(amount().getAttribute("aria-invalid")).toBe("true");
    expect(validate().disabled).toBe(true);
  });

  it("submits once while busy, and stays open with its input when the handler fails", async () => {
    let fail: (error: Error) => void = () => {};
    const onSubmit = vi.fn(() => new Promise<void>((_, reject) => (fail = reject)));
    const { amount, onOpenChange } = await open({ onSubmit });
    fireEvent.change(amount(), { target: { value: "20" } });
    fireEvent.click(validate());
    fireEvent.click(validate());
    fireEvent.keyDown(amount(), { key: "Enter" });
    expect(onSubmit).toHaveBeenCalledTimes(1);
    expect(validate().textContent).toBe("En cours…");
    expect(validate().disabled).toBe(true);

    await act(async () => fail(new Error("disk full")));
    expect(onOpenChange).not.toHaveBeenCalled();
    expect(validate().textContent).toBe("Valider");
    expect(amount().value).toBe("20");
  });

  it.each([
    [new File(["%PDF"], "facture.pdf", { type: "application/pdf" }), NOT_AN_IMAGE],
    [
      Object.defineProperty(new File(["x"], "big.jpg", { type: "image/jpeg" }), "size", {
        value: 20 * 1024 * 1024 + 1,
      }),
      IMAGE_TOO_LARGE,
    ],
  ])("refuses the picked file %#", async (file, message) => {
    const { onSubmit } = await open();
    fireEvent.change(screen.getByLabelText("Capture ou preuve (optionnel)"), { target: { files: [file] } });
    expect(toast.error).toHaveBeenCalledWith(message);
    fireEvent.click(validate());
    await act(async () => {});
    expect(onSubmit).toHaveBeenCalledWith({ amount: 100.5, method: "cash" });
  });

  it("closes from the overlay and Annuler, not from the box or Escape", async () => {
    const onOpenChange = vi.fn();
    const { view } = await open({ onOpenChange });
    const box = screen.getByRole("dialog");
    fireEvent.mouseDown(box);
    fireEvent.click(box);
    fireEvent.keyDown(box, { key: "Escape" });
    expect(onOpenChange).not.toHaveBeenCalled();
    const overlay = view.container.querySelector(".modal-overlay") as HTMLElement;
    fireEvent.mouseDown(overlay);
    fireEvent.click(overlay);
    fireEvent.click(screen.getByRole("button", { name: "Annuler" }));
    expect(onOpenChange.mock.calls).toEqual([[false], [false]]);
  });

  it("starts afresh when the remaining amount changes while open, and draws nothing when closed", async () => {
    const { amount, view, ...props } = await open();
    fireEvent.change(amount(), { target: { value: "3" } });
    fireEvent.click(screen.getByRole("button", { name: "Virement" }));
    view.rerender(<PaymentDialog {...props} remainingAmount={40} />);
    expect(amount().value).toBe("40");
    expect(screen.getByRole("button", { name: "Cash" }).getAttribute("aria-pressed")).toBe("true");
    view.rerender(<PaymentDialog {...props} open={false} />);
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
