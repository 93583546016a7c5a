// Statuses and a scriptable bridge for the LAN panel's tests.
import { vi } from "vitest";
import type { LanServerStatus } from "../../../store/document/types";
import { defaultLanStatus } from "../../../store/host/bridge";
import type { LanBridge } from "./lanPanelActions";

export function lanStatus(fields: Partial<LanServerStatus> = {}): LanServerStatus {
  return { ...defaultLanStatus, lanUrls: [], ...fields };
}

export function runningStatus(
  port = 9100,
  pairCode = "042137",
  fields: Partial<LanServerStatus> = {},
): LanServerStatus {
  const primary = `http://192.168.1.20:${port}`;
  return lanStatus({
    enabled: true,
    port,
    lanUrl: primary,
    lanUrls: [
      { url: primary, host: "192.168.1.20", interfaceName: "wlan0", isPrimary: true },
      { url: `http://10.0.0.5:${port}`, host: "10.0.0.5", interfaceName: "eth0", isPrimary: false },
    ],
    pairCode,
    networkWarning:
      "Si le téléphone n'accède pas à ces liens, le réseau bloque peut-être la communication entre appareils (isolation AP/Guest).",
    ...fields,
  });
}

/** A bridge that plays a small server: one port at a time, refusals as rejected calls. */
export function fakeLanBridge(initial: LanServerStatus = lanStatus()) {
  let status = initial;
  let pairings = 0;
  const bridge = {
    getLanServerStatus: vi.fn(async () => status),
    startLanServer: vi.fn(async (pin: string, port?: number | null) => {
      if (pin.trim().length < 4) throw new Error("PIN must be at least 4 characters");
      const chosen = port ?? 8787;
      if (chosen < 1024) throw new Error("Port must be between 1024 and 65535");
      if (status.enabled) return status;
      if (bridge.busyPorts.has(chosen)) {
        status = lanStatus({ port: chosen, lastError: "Address already in use" });
        throw new Error("Unable to start LAN server: Address already in use");
      }
      pairings += 1;
      status = runningStatus(chosen, String(100000 + pairings));
      return status;
    }),
    stopLanServer: vi.fn(async () => {
      status = lanStatus({ port: status.port });
      return status;
    }),
    busyPorts: new Set<number>(),
    get status() {
      return status;
    },
  };
  return bridge satisfies LanBridge;
}
