// A document store over an in-memory host, for component tests of the screens.
import { createAppStore, type AppStore } from "./appStore";
import type { HostBridge } from "./host/bridge";
import { serializeAppState } from "./documentText";
import { createTestEnv, type TestEnv } from "./document/testSupport";
import type { AppState } from "./document/types";

export interface MemoryStore {
  store: AppStore;
  env: TestEnv;
  /** Every document text written to the host, oldest first. */
  writes: string[];
  toast: { success: (title: string) => void; error: (title: string) => void; messages: string[] };
}

export function createMemoryStore(initial?: AppState, env: TestEnv = createTestEnv()): MemoryStore {
  const writes: string[] = [];
  const messages: string[] = [];
  let stored = initial ? serializeAppState(initial) : null;
  const bridge: HostBridge = {
    readStoredDocument: async () =>
      stored === null
        ? { kind: "none", revision: "" }
        : { kind: "stored", text: stored, revision: `r${writes.length}` },
    writePersistedAppState: async (text) => {
      stored = text;
      writes.push(text);
      return { kind: "saved", revision: `r${writes.length}` };
    },
    syncReminderSnapshot: async () => true,
    sendNativeNotification: async () => {},
    onDesktopStateChanged: async () => () => {},
  };
  const toast = {
    messages,
    success: (title: string) => void messages.push(title),
    error: (title: string) => void messages.push(title),
  };
  const store = createAppStore({ bridge, storage: null, env, toast, setLanguageTag: () => {} });
  return { store, env, writes, toast };
}
