import { createContext, useEffect, useMemo, useState, useSyncExternalStore, type ReactNode } from "react";
import { toast } from "sonner";
import { createAppStore, type AppActions, type AppStore, type AppStoreDeps } from "./appStore";
import { afterNextPaint } from "./host/afterPaint";
import { hostBridge } from "./host/bridge";
import { getCopy, type CopyDictionary } from "./document/copy";
import { systemEnv } from "./document/env";
import { browserStorage } from "./documentText";
import type { Persistence } from "./saveStatus";
import { getShell } from "./host/shell";
import type { AppState } from "./document/types";

export interface AppStoreValue extends AppActions {
  hydrated: boolean;
  state: AppState;
  copy: CopyDictionary | undefined;
  /** Whether the document shown has reached the host. */
  persistence: Persistence;
  /** Settles once the host holds every change made so far. */
  whenSaved(): Promise<void>;
}

export const AppStoreContext = createContext<AppStoreValue | null>(null);
/** The store itself, for the few components that offer its choices (the persistence notice). */
export const AppStoreInstanceContext = createContext<AppStore | null>(null);

function browserDeps(): AppStoreDeps {
  return {
    bridge: hostBridge,
    storage: browserStorage(),
    env: systemEnv,
    toast,
    schedule: afterNextPaint,
    onBeforeClose: (handler) => getShell()?.onBeforeClose?.(handler) ?? (() => {}),
  };
}

export function AppStoreProvider({ children, store }: { children: ReactNode; store?: AppStore }) {
  const [owned] = useState(() => store ?? createAppStore(browserDeps()));
  useEffect(() => owned.start(), [owned]);
  const snapshot = useSyncExternalStore(owned.subscribe, owned.getSnapshot);
  const value = useMemo<AppStoreValue>(
    () => ({
      hydrated: snapshot.hydrated,
      state: snapshot.state,
      copy: getCopy(snapshot.state.settings.language),
      persistence: snapshot.persistence,
      whenSaved: owned.whenSaved,
      ...owned.actions,
    }),
    [snapshot, owned],
  );
  return (
    <AppStoreInstanceContext.Provider value={owned}>
      <AppStoreContext.Provider value={value}>{children}</AppStoreContext.Provider>
    </AppStoreInstanceContext.Provider>
  );
}
