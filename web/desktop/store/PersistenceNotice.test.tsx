// @vitest-environment jsdom
import { act, cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { AppStoreProvider } from "./AppStoreProvider";
import { createAppStore } from "./appStore";
import { hostBridge } from "./host/bridge";
import type { Timers } from "./retrySchedule";
import { createFakeHost } from "./host/fakeHost";
import { serializeAppState } from "./documentText";
import { WEB_COPY_SYNC_KEY, WEB_STORAGE_KEY } from "./webCopy";
import {
  CONFIRM_REPLACE_LABEL,
  DISCARD_LABEL,
  PersistenceNotice,
  RECOVERY_TEXT,
  REPLACE_STORED_LABEL,
  RESTORE_CHANGES_DETAIL,
  RESTORE_DOCUMENT_DETAIL,
  RESTORE_DOCUMENT_LABEL,
  RESTORE_LABEL,
} from "./PersistenceNotice";
import { createTestEnv, documentWith } from "./document/testSupport";
import { textHash } from "./document/textHash";

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  localStorage.clear();
});

const settle = () => act(() => new Promise<void>((resolve) => setTimeout(resolve, 0)));

async function showNotice(hostText: string | null) {
  vi.spyOn(console, "error").mockImplementation(() => {});
  const host = createFakeHost(hostText);
  window.__QUORIX_SHELL__ = host.shell;
  vi.stubGlobal("window", window);
  const retries: Array<() => void> = [];
  const timers: Timers = { setTimeout: (run) => retries.push(run), clearTimeout: () => {} };
  const store = createAppStore({
    bridge: hostBridge,
    storage: localStorage,
    env: createTestEnv(),
    toast: { success: vi.fn(), error: vi.fn() },
    timers,
  });
  render(
    <AppStoreProvider store={store}>
      <PersistenceNotice />
    </AppStoreProvider>,
  );
  await act(() => store.ready());
  await settle();
  const retry = async () => {
    retries.shift()?.();
    await settle();
  };
  return { host, store, retry, alert: () => screen.queryByRole("alert")?.textContent ?? null };
}

describe("the persistence notice", () => {
  it("stays while writes fail, with the reason, and goes once the host takes the document", async () => {
    const { host, store, retry, alert } = await showNotice(serializeAppState(documentWith({})));
    expect(alert()).toBeNull();
    host.failWrites("attempt to write a readonly database", "read_only");
    act(() => store.actions.saveSettings({ businessName: "Atelier" }));
    await settle();
    expect(alert()).toContain("Modifications non enregistrées : le fichier de données est en lecture seule.");
    await retry();
    await retry();
    expect(alert()).toContain("Modifications non enregistrées");
    host.failWrites(null);
    await retry();
    expect(alert()).toBeNull();
  });

  it("keeps a banner over a stored document whose JSON is broken, and replaces it only when confirmed", async () => {
    const { host, alert } = await showNotice('{"version":1,');
    expect(alert()).toContain("les données enregistrées sont illisibles");
    const user = userEvent.setup();
    await user.click(screen.getByText(REPLACE_STORED_LABEL));
    expect(host.text()).toBe('{"version":1,');
    await user.click(screen.getByText(CONFIRM_REPLACE_LABEL));
    await settle();
    expect(JSON.parse(host.text() ?? "")).toMatchObject({ version: 1 });
    expect(alert()).toBeNull();
  });

  it("offers a previous session's unsaved changes when the stored document moved since, saying what restoring does", async () => {
    const copy = serializeAppState(documentWith({ nextInvoiceNumber: 42 }));
    const changes = [{ name: "saveSettings", args: [{ businessName: "Repris" }], times: [], ids: [] }];
    const offers = [
      // The changes themselves were kept: they are applied to the newer stored document.
      { changes, label: RESTORE_LABEL, detail: RESTORE_CHANGES_DETAIL, stored: { businessName: "Repris", number: 1 } },
      // Only the whole copy was kept: it replaces the stored document, and the notice says so.
      { changes: null, label: RESTORE_DOCUMENT_LABEL, detail: RESTORE_DOCUMENT_DETAIL, stored: { number: 42 } },
    ];
    for (const offer of offers) {
      localStorage.setItem(WEB_STORAGE_KEY, copy);
      const description = { revision: "r0", saved: false, hash: textHash(copy), changes: offer.changes };
      localStorage.setItem(WEB_COPY_SYNC_KEY, JSON.stringify(description));
      const { host } = await showNotice(serializeAppState(documentWith({ nextInvoiceNumber: 1 })));
      expect(screen.getByText(RECOVERY_TEXT)).toBeTruthy();
      expect(screen.getByText(offer.detail)).toBeTruthy();
      expect(screen.getByText(DISCARD_LABEL)).toBeTruthy();
      await userEvent.setup().click(screen.getByText(offer.label));
      await settle();
      const stored = JSON.parse(host.text() ?? "");
      expect({ businessName: stored.settings.businessName, number: stored.nextInvoiceNumber }).toMatchObject(
        offer.stored,
      );
      expect(screen.queryByText(RECOVERY_TEXT)).toBeNull();
      cleanup();
      localStorage.clear();
    }
  });
});
