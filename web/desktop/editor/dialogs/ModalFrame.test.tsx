// @vitest-environment jsdom
import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";

describe("ModalFrame before its key trap has arrived", () => {
  it("shows the dialog once the trap arrives and keeps what was typed through later drawings", async () => {
    // A fresh copy of the module: its trap is not loaded yet, as in a window just started.
    vi.resetModules();
    const { ModalFrame, preloadModalFrame } = await import("./ModalFrame");
    // The form keeps its own state, as the dialogs' forms do.
    function Form() {
      const [text, setText] = useState("");
      return (
        <div role="dialog">
          <input aria-label="Nom" value={text} onChange={(event) => setText(event.target.value)} />
          <button type="button">Ajouter</button>
        </div>
      );
    }
    const dialog = (title: string) => (
      <ModalFrame title={title}>
        <Form />
      </ModalFrame>
    );
    const { rerender } = render(dialog("a"));
    expect(screen.queryByLabelText("Nom")).toBeNull();
    // The trap's arrival, however long loading it takes, and the drawing it brings.
    await act(() => preloadModalFrame());
    const field = screen.getByLabelText("Nom") as HTMLInputElement;
    fireEvent.change(field, { target: { value: "Karim" } });
    rerender(dialog("b"));
    expect((screen.getByLabelText("Nom") as HTMLInputElement).value).toBe("Karim");
    expect(screen.getByLabelText("Nom")).toBe(field);
  });
});
