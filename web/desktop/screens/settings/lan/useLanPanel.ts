// Holds the LAN panel's state while the settings screen is shown and binds its actions to it.
import { useEffect, useMemo, useRef, useState } from "react";
import {
  activateLan,
  changePort,
  deactivateLan,
  LAN_STATUS_WATCH_MS,
  refreshLanStatus,
  watchLanStatus,
  type LanPanelDeps,
  type LanPanelHandle,
  type LanPanelState,
} from "./lanPanelActions";
import { DEFAULT_LAN_PORT } from "./lanStatus";
import { LAN_PORT_STORAGE_KEY, readStoredText } from "./portStorage";

export function useLanPanel(deps: LanPanelDeps) {
  const [fixedDeps] = useState(deps);
  const [state, setState] = useState<LanPanelState>(() => ({
    status: null,
    pin: "",
    port: readStoredText(fixedDeps.storage, LAN_PORT_STORAGE_KEY, DEFAULT_LAN_PORT),
    busy: false,
  }));
  // Actions read the latest state between their awaits, not the one of the render that started them.
  const latest = useRef(state);
  const handle = useMemo<LanPanelHandle>(
    () => ({
      current: () => latest.current,
      update(patch) {
        latest.current = { ...latest.current, ...patch };
        setState(latest.current);
      },
    }),
    [],
  );

  useEffect(() => {
    void refreshLanStatus(handle, fixedDeps);
  }, [handle, fixedDeps]);

  const running = state.status?.enabled === true;
  useEffect(() => {
    if (!running) return undefined;
    const timer = setInterval(() => void watchLanStatus(handle, fixedDeps), LAN_STATUS_WATCH_MS);
    return () => clearInterval(timer);
  }, [running, handle, fixedDeps]);

  return {
    state,
    setPin: (pin: string) => handle.update({ pin }),
    setPort: (port: string) => changePort(handle, fixedDeps, port),
    activate: () => activateLan(handle, fixedDeps),
    deactivate: () => deactivateLan(handle, fixedDeps),
    refresh: () => refreshLanStatus(handle, fixedDeps),
  };
}
