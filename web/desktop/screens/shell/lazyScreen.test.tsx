// @vitest-environment jsdom
import { act, cleanup, render, screen } from "@testing-library/react";
import { Suspense } from "react";
import { afterEach, describe, expect, it } from "vitest";
import { lazyScreen } from "./lazyScreen";

afterEach(cleanup);

describe("a screen loaded apart", () => {
  it("is shown once it arrives when opened first, and at once when it has loaded", async () => {
    let arrive: () => void = () => {};
    let loads = 0;
    const { Screen, preload } = lazyScreen(() => {
      loads += 1;
      return new Promise((resolve) => (arrive = () => resolve(() => <p>Factures</p>)));
    });
    render(
      <Suspense fallback={<p>…</p>}>
        <Screen />
      </Suspense>,
    );
    expect(screen.queryByText("Factures")).toBeNull();
    await act(async () => arrive());
    expect(screen.getByText("Factures")).toBeTruthy();
    cleanup();
    render(<Screen />); // no boundary needed any more: nothing waits
    expect(screen.getByText("Factures")).toBeTruthy();
    await preload();
    expect(loads).toBe(1);
  });

  it("tries again after a load that failed", async () => {
    let attempts = 0;
    const { preload } = lazyScreen(async () => {
      attempts += 1;
      if (attempts === 1) throw new Error("chunk missing");
      return () => <p>Clients</p>;
    });
    await expect(preload()).rejects.toThrow("chunk missing");
    await expect(preload()).resolves.toBeTypeOf("function");
    expect(attempts).toBe(2);
  });
});
