// @vitest-environment jsdom
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { LanCompanionPanel } from "./LanCompanionPanel";
import { LAN_STATUS_WATCH_MS, LAN_TOASTS } from "./lanPanelActions";
import { fakeLanBridge, lanStatus, runningStatus } from "./lanTestSupport";
import { LAN_PORT_STORAGE_KEY } from "./portStorage";

afterEach(() => {
  cleanup();
  localStorage.clear();
});

function renderPanel(bridge = fakeLanBridge()) {
  const toasts = { success: vi.fn(), error: vi.fn() };
  render(<LanCompanionPanel bridge={bridge} storage={localStorage} toasts={toasts} />);
  return {
    bridge,
    toasts,
    user: userEvent.setup(),
    pin: () => screen.getByPlaceholderText("Entrez un PIN") as HTMLInputElement,
    port: () => screen.getByRole("spinbutton") as HTMLInputElement,
    button: (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement,
  };
}

const stateText = () => screen.getByText(/^État:/).textContent;

describe("LAN panel", () => {
  it("opens on the remembered port, reads the status, and keeps the port a stopped server does not hold", async () => {
    localStorage.setItem(LAN_PORT_STORAGE_KEY, "9100");
    const panel = renderPanel();
    expect(panel.port().value).toBe("9100");
    expect(panel.pin().type).toBe("password");
    expect(panel.button("Désactiver").disabled).toBe(true);
    await waitFor(() => expect(stateText()).toBe("État: Inactif"));
    expect(panel.port().value).toBe("9100");
    expect(localStorage.getItem(LAN_PORT_STORAGE_KEY)).toBe("9100");
    expect(screen.queryByText("Copier")).toBeNull();
  });

  it("refuses a PIN shorter than 4 characters once trimmed and sends nothing", async () => {
    const panel = renderPanel();
    await panel.user.type(panel.pin(), "  ab  ");
    await panel.user.click(panel.button("Activer LAN"));
    expect(panel.toasts.error).toHaveBeenCalledWith(LAN_TOASTS.pinTooShort);
    expect(panel.bridge.startLanServer).not.toHaveBeenCalled();
  });

  it("starts with the trimmed PIN, lets the server pick the port when the field is empty, and shows the running server", async () => {
    const panel = renderPanel();
    await waitFor(() => expect(stateText()).toBe("État: Inactif"));
    await panel.user.clear(panel.port());
    await panel.user.type(panel.pin(), " 1234 ");
    await panel.user.click(panel.button("Activer LAN"));

    expect(panel.bridge.startLanServer).toHaveBeenCalledWith("1234", undefined);
    await waitFor(() => expect(stateText()).toBe("État: Actif"));
    expect(panel.toasts.success).toHaveBeenCalledWith(LAN_TOASTS.activated);
    expect(panel.port().value).toBe("8787");
    expect(screen.getByText("http://192.168.1.20:8787")).toBeTruthy();
    expect(screen.getByText("100001")).toBeTruthy();
    expect(screen.getByText(/http:\/\/10\.0\.0\.5:8787 \(eth0\)/)).toBeTruthy();
    expect(screen.getByText("Attention: vérifiez que les appareils sont sur le même Wi-Fi.")).toBeTruthy();
    // The QR code's library is loaded on first use.
    const qr = await waitFor(() => {
      const svg = document.querySelector(".lan-qr svg");
      expect(svg).not.toBeNull();
      return svg!;
    });
    expect(qr.getAttribute("data-pairing-url")).toBe("http://192.168.1.20:8787/?code=100001");
    expect(qr.getAttribute("width")).toBe("172");
    expect(panel.button("Désactiver").disabled).toBe(false);
    // The PIN is held by the field alone.
    expect(Object.keys(localStorage)).toEqual([LAN_PORT_STORAGE_KEY]);
  });

  it("restarts a running server with the new port and a new pairing code", async () => {
    const panel = renderPanel(fakeLanBridge(runningStatus(9100, "100000")));
    await waitFor(() => expect(stateText()).toBe("État: Actif"));
    expect(panel.port().value).toBe("9100");
    await panel.user.clear(panel.port());
    await panel.user.type(panel.port(), "9200");
    await panel.user.type(panel.pin(), "4321");
    await panel.user.click(panel.button("Activer LAN"));

    await waitFor(() => expect(panel.toasts.success).toHaveBeenCalledWith(LAN_TOASTS.reconfigured));
    expect(panel.bridge.stopLanServer).toHaveBeenCalledTimes(1);
    expect(panel.bridge.startLanServer).toHaveBeenCalledWith("4321", 9200);
    expect(screen.getByText("100001")).toBeTruthy();
    expect(localStorage.getItem(LAN_PORT_STORAGE_KEY)).toBe("9200");
  });

  it("keeps the status of before when the server refuses the port before changing anything", async () => {
    const panel = renderPanel();
    await waitFor(() => expect(stateText()).toBe("État: Inactif"));
    await panel.user.clear(panel.port());
    await panel.user.type(panel.port(), "80");
    await panel.user.type(panel.pin(), "1234");
    await panel.user.click(panel.button("Activer LAN"));

    await waitFor(() => expect(panel.toasts.error).toHaveBeenCalledWith(LAN_TOASTS.startFailed));
    expect(stateText()).toBe("État: Inactif");
    expect(screen.queryByText(/^Erreur/)).toBeNull();
    expect(panel.port().value).toBe("80");
  });

  it("never shows a stopped server as running when its restart fails on a port in use", async () => {
    const bridge = fakeLanBridge(runningStatus(9100));
    bridge.busyPorts.add(9300);
    const panel = renderPanel(bridge);
    await waitFor(() => expect(stateText()).toBe("État: Actif"));
    await panel.user.clear(panel.port());
    await panel.user.type(panel.port(), "9300");
    await panel.user.type(panel.pin(), "1234");
    await panel.user.click(panel.button("Activer LAN"));

    await waitFor(() => expect(stateText()).toBe("État: Inactif"));
    expect(panel.toasts.error).toHaveBeenCalledWith(LAN_TOASTS.startFailed);
    expect(screen.getByText("Erreur: impossible de démarrer le LAN sur ce port.")).toBeTruthy();
    expect(panel.button("Désactiver").disabled).toBe(true);
  });

  it("reports a start refused outside the desktop with the reply's error line", async () => {
    const bridge = fakeLanBridge();
    bridge.startLanServer.mockResolvedValueOnce(lanStatus({ lastError: "Mode LAN disponible uniquement sur desktop" }));
    const panel = renderPanel(bridge);
    await panel.user.type(panel.pin(), "1234");
    await panel.user.click(panel.button("Activer LAN"));
    await waitFor(() => expect(panel.toasts.error).toHaveBeenCalledWith(LAN_TOASTS.notStarted));
    expect(screen.getByText("Erreur: impossible de démarrer le LAN sur ce port.")).toBeTruthy();
  });

  it("disables every button while a start is under way", async () => {
    const bridge = fakeLanBridge();
    let finish: () => void = () => {};
    bridge.startLanServer.mockImplementationOnce(
      () => new Promise((resolve) => (finish = () => resolve(runningStatus(8787)))),
    );
    const panel = renderPanel(bridge);
    await waitFor(() => expect(stateText()).toBe("État: Inactif"));
    await panel.user.type(panel.pin(), "1234");
    await panel.user.click(panel.button("Activer LAN"));

    expect(panel.button("En cours…").disabled).toBe(true);
    expect(panel.button("Désactiver").disabled).toBe(true);
    expect(panel.button("Actualiser").disabled).toBe(true);
    await act(async () => finish());
    expect(panel.button("Activer LAN").disabled).toBe(false);
    expect(bridge.startLanServer).toHaveBeenCalledTimes(1);
  });

  it("stops the server, and reads the status again when the stop fails", async () => {
    const bridge = fakeLanBridge(runningStatus(9100));
    const panel = renderPanel(bridge);
    await waitFor(() => expect(stateText()).toBe("État: Actif"));
    bridge.stopLanServer.mockRejectedValueOnce(new Error("Unable to lock LAN control"));
    await panel.user.click(panel.button("Désactiver"));
    await waitFor(() => expect(panel.toasts.error).toHaveBeenCalledWith(LAN_TOASTS.stopFailed));
    expect(stateText()).toBe("État: Actif");

    await panel.user.click(panel.button("Désactiver"));
    await waitFor(() => expect(stateText()).toBe("État: Inactif"));
    expect(panel.toasts.success).toHaveBeenCalledWith(LAN_TOASTS.deactivated);
    expect(panel.port().value).toBe("9100");
    expect(document.querySelector(".lan-qr")).toBeNull();
  });

  it("shows the addresses without a QR code when the status has no local address", async () => {
    const status = runningStatus(9100, "123456", { lanUrl: null });
    renderPanel(fakeLanBridge(status));
    await waitFor(() => expect(stateText()).toBe("État: Actif"));
    expect(screen.getByText("123456")).toBeTruthy();
    expect(screen.queryByText(/URL locale/)).toBeNull();
    expect(document.querySelector(".lan-qr")).toBeNull();
  });

  it("shows within seconds that pairing attempts are refused, without touching the port being typed", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      const bridge = fakeLanBridge(runningStatus(9100));
      const panel = renderPanel(bridge);
      await waitFor(() => expect(stateText()).toBe("État: Actif"));
      expect(document.querySelector(".lan-pairing-blocked")).toBeNull();
      await panel.user.clear(panel.port());
      await panel.user.type(panel.port(), "9200");

      // A phone guesses wrong five times: the server blocks pairing for 30 s.
      const until = Date.now() + 30_000;
      bridge.getLanServerStatus.mockResolvedValue(
        runningStatus(9100, "042137", { failedPairings: 5, pairingBlockedUntil: until }),
      );
      await act(async () => {
        await vi.advanceTimersByTimeAsync(LAN_STATUS_WATCH_MS);
      });
      const blocked = document.querySelector(".lan-pairing-blocked")!;
      expect(blocked.textContent).toMatch(/^Appairage bloqué jusqu'à \d\d:\d\d:\d\d: trop d'essais/);
      expect(screen.getByText("5 tentatives d'appairage refusées (code ou PIN erroné)")).toBeTruthy();
      expect(panel.port().value).toBe("9200");

      // Once the block is over, only the count stays.
      await act(async () => {
        await vi.advanceTimersByTimeAsync(30_000);
      });
      expect(document.querySelector(".lan-pairing-blocked")).toBeNull();
      expect(document.querySelector(".lan-pairing-refused")).not.toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it("looks at a stopped server only when asked", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      const bridge = fakeLanBridge();
      renderPanel(bridge);
      await waitFor(() => expect(stateText()).toBe("État: Inactif"));
      const reads = bridge.getLanServerStatus.mock.calls.length;
      await act(async () => {
        await vi.advanceTimersByTimeAsync(3 * LAN_STATUS_WATCH_MS);
      });
      expect(bridge.getLanServerStatus.mock.calls.length).toBe(reads);
    } finally {
      vi.useRealTimers();
    }
  });
});
