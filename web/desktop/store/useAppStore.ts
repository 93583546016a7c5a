import { useContext } from "react";
import { AppStoreContext, type AppStoreValue } from "./AppStoreProvider";
import type { Persistence } from "./saveStatus";

export function useAppStore(): AppStoreValue {
  const value = useContext(AppStoreContext);
  if (!value) throw new Error("useAppStore must be used inside AppStoreProvider");
  return value;
}

/** Whether the document shown has reached the host: "saved" only once the host accepted it. */
export function usePersistence(): Persistence {
  return useAppStore().persistence;
}
