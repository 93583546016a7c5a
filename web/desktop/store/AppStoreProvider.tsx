import { createContext, useEffect, useMemo, useState, useSyncExternalStore, type ReactNode } from "react";
import { toast } from "sonner";
import { createAppStore, type AppActions, type AppStore, type AppStoreDeps } from "./appStore";
import { hostBridge } from "./bridge";
import { getCopy, type CopyDictionary } from "./copy";
import { systemEnv } from "./env";
import { browserStorage } from "./persistence";
import type { AppState } from "./types";

export interface AppStoreValue extends AppActions {
  hydrated: boolean;
  state: AppState;
  copy: CopyDictionary | undefined;
}

export const AppStoreContext = createContext<AppStoreValue | null>(null);

function browserDeps(): AppStoreDeps {
  return {
    bridge: hostBridge,
    storage: browserStorage(),
    env: systemEnv,
    toast,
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
      ...owned.actions,
    }),
    [snapshot, owned],
  );
  return <AppStoreContext.Provider value={value}>{children}</AppStoreContext.Provider>;
}
