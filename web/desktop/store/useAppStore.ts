import { useContext } from "react";
import { AppStoreContext, type AppStoreValue } from "./AppStoreProvider";

export function useAppStore(): AppStoreValue {
  const value = useContext(AppStoreContext);
  if (!value) throw new Error("useAppStore must be used inside AppStoreProvider");
  return value;
}
