// @vitest-environment jsdom
import { act, render, renderHook, screen, waitFor } from "@testing-library/react";
import { StrictMode, type ReactNode } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { AppStoreProvider } from "./AppStoreProvider";
import { createAppStore } from "./appStore";
import { hostBridge } from "./host/bridge";
import { createFakeShell } from "./host/fakeShell";
import { WEB_STORAGE_KEY } from "./webCopy";
import { createTestEnv } from "./document/testSupport";
import { useAppStore } from "./useAppStore";

afterEach(() => {
  vi.unstubAllGlobals();
  localStorage.clear();
});

function makeStore() {
  const shell = createFakeShell({
    read_persisted_app_state: () => ({ text: null, revision: "" }),
    write_persisted_app_state: () => ({ saved: true, revision: "r1" }),
    sync_reminder_snapshot: () => null,
  });
  window.__QUORIX_SHELL__ = shell;
  vi.stubGlobal("window", window);
  const store = createAppStore({
    bridge: hostBridge,
    storage: localStorage,
    env: createTestEnv(),
    toast: { success: vi.fn(), error: vi.fn() },
  });
  return { shell, store };
}

describe("useAppStore", () => {
  it("fails outside the provider", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => renderHook(() => useAppStore())).toThrow("useAppStore must be used inside AppStoreProvider");
  });

  it("offers the document, the copy and actions that chain within one handler", async () => {
    const { shell, store } = makeStore();
    const wrapper = ({ children }: { children: ReactNode }) => (
      <StrictMode>
        <AppStoreProvider store={store}>{children}</AppStoreProvider>
      </StrictMode>
    );
    const { result } = renderHook(() => useAppStore(), { wrapper });
    await waitFor(() => expect(result.current.hydrated).toBe(true));
    expect(result.current.copy?.invoices).toBe("Factures");

    act(() => {
      const client = result.current.createClient({ fullName: "Amal", phone: "06" });
      const created = result.current.createInvoice({
        clientId: client.id,
        issueDate: "2026-03-05",
        lineItems: [{ description: "Pose", priceExpression: "80", price: 80 }],
      });
      expect(result.current.addPayment(created.id, { amount: 80, method: "cash" })).toEqual({ ok: true });
      result.current.saveSettings({ language: "darija" });
    });

    expect(result.current.state.invoices[0]).toMatchObject({ paymentStatus: "paid", invoiceNumber: "FAC-2026-0001" });
    expect(result.current.copy?.invoices).toBe("فواتير");
    await waitFor(() => expect(document.documentElement.lang).toBe("ar"));
    // The copy's text is written once the frame is drawn.
    await waitFor(() => expect(JSON.parse(localStorage.getItem(WEB_STORAGE_KEY) ?? "null")?.nextInvoiceNumber).toBe(2));
    expect(shell.listenerCount("desktop-app-state-changed")).toBe(1);
  });

  it("renders its children before the first load has finished", () => {
    const { store } = makeStore();
    function Probe() {
      const { hydrated } = useAppStore();
      return <span>{hydrated ? "prêt" : "chargement"}</span>;
    }
    render(
      <AppStoreProvider store={store}>
        <Probe />
      </AppStoreProvider>,
    );
    expect(screen.getByText("chargement")).toBeTruthy();
  });
});
