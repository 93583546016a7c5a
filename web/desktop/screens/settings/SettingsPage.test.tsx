// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { AppStoreProvider } from "../../store/AppStoreProvider";
import { defaultSettings } from "../../store/document/defaults";
import { createTestEnv, documentWith } from "../../store/document/testSupport";
import { createMemoryStore } from "../../store/memoryStore";
import { createAppStore } from "../../store/appStore";
import { hostBridge } from "../../store/host/bridge";
import { createFakeHost } from "../../store/host/fakeHost";
import { serializeAppState } from "../../store/documentText";
import { fakeLanBridge } from "./lan/lanTestSupport";
import { SettingsPage } from "./SettingsPage";

afterEach(() => {
  cleanup();
  localStorage.clear();
});

async function openSettings(settings = {}) {
  const memory = createMemoryStore(documentWith({ settings: { ...defaultSettings, tamponStyle: true, ...settings } }));
  const toasts = { success: vi.fn(), error: vi.fn() };
  render(
    <AppStoreProvider store={memory.store}>
      <SettingsPage toasts={toasts} lan={{ bridge: fakeLanBridge(), storage: localStorage }} />
    </AppStoreProvider>,
  );
  await act(() => memory.store.ready());
  const field = (label: string) =>
    screen
      .getByText(label, { selector: ".settings-label" })
      .parentElement!.querySelector("input, select, textarea") as HTMLInputElement;
  const stored = () => memory.store.getSnapshot().state.settings;
  return { memory, toasts, field, stored, user: userEvent.setup() };
}

describe("settings screen", () => {
  it("lets the reminder delay be retyped, and reads a wrong entry as 7 once the field is left or saved", async () => {
    const { field, stored, user } = await openSettings({ reminderDays: 7 });
    const days = field("Rappel après");
    expect(days.value).toBe("7");
    await user.clear(days);
    expect(days.value).toBe("");
    await user.type(days, "3");
    expect(days.value).toBe("3");
    await user.click(screen.getByText("Enregistrer"));
    expect(stored().reminderDays).toBe(3);

    for (const typed of ["0", "-3", "2.5"]) {
      await user.clear(days);
      await user.type(days, typed);
      expect(days.value).toBe(typed);
      fireEvent.blur(days);
      expect(days.value).toBe("7");
    }
    await user.clear(days);
    await user.click(screen.getByText("Enregistrer"));
    expect(stored().reminderDays).toBe(7);
    expect(days.value).toBe("7");
  });

  it("saves the whole working copy as typed, keeping the keys it does not show", async () => {
    const { field, stored, toasts, user } = await openSettings({ address: undefined, showRc: undefined });
    expect(field("Adresse").value).toBe("");
    expect((screen.getByLabelText("Afficher RC") as HTMLInputElement).checked).toBe(true);
    await user.clear(field("Préfixe"));
    await user.type(field("Nom de l'entreprise"), " & fils ");
    await user.selectOptions(field("Format papier"), "Letter");
    await user.selectOptions(field("Modèle d'impression par défaut"), "Cachet Marocain");
    await user.click(screen.getByLabelText("Afficher ICE"));
    await user.selectOptions(field("Langue"), "Darija");
    expect(stored().paperSize).toBe("A4");

    await user.click(screen.getByText("Enregistrer"));
    await waitFor(() => expect(toasts.success).toHaveBeenCalledWith("Réglages enregistrés"));
    expect(stored()).toMatchObject({
      invoicePrefix: "",
      businessName: `${defaultSettings.businessName} & fils `,
      paperSize: "Letter",
      printTemplateId: "cachet-marocain",
      showIce: false,
      language: "darija",
      tamponStyle: true,
    });
    expect(screen.getByText("Réglages")).toBeTruthy();
  });

  it("drops unsaved edits when the stored settings are replaced", async () => {
    const { field, memory, user } = await openSettings({ city: "Rabat" });
    await user.clear(field("Ville"));
    await user.type(field("Ville"), "Tanger");
    act(() => memory.store.actions.saveSettings({ phone: "0600000000" }));
    expect(field("Ville").value).toBe("Rabat");
    expect(field("Téléphone").value).toBe("0600000000");
  });

  it("lists the four print designs in the registry's order", async () => {
    const { field } = await openSettings();
    const options = [...field("Modèle d'impression par défaut").querySelectorAll("option")].map((o) => [
      o.value,
      o.textContent,
    ]);
    expect(options).toEqual([
      ["template-1", "Classic Pro"],
      ["vintage-atelier", "Vintage Atelier"],
      ["pro-minimal", "Pro Minimal"],
      ["cachet-marocain", "Cachet Marocain"],
    ]);
  });

  it("says the settings are saved only once the host took them", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const host = createFakeHost(serializeAppState(documentWith({ settings: { ...defaultSettings } })));
    window.__QUORIX_SHELL__ = host.shell;
    const retries: Array<() => void> = [];
    const store = createAppStore({
      bridge: hostBridge,
      storage: null,
      env: createTestEnv(),
      toast: { success: vi.fn(), error: vi.fn() },
      timers: { setTimeout: (run) => retries.push(run), clearTimeout: () => {} },
    });
    const toasts = { success: vi.fn(), error: vi.fn() };
    render(
      <AppStoreProvider store={store}>
        <SettingsPage toasts={toasts} lan={{ bridge: fakeLanBridge(), storage: localStorage }} />
      </AppStoreProvider>,
    );
    await act(() => store.ready());
    host.failWrites("database is locked", "busy");
    await userEvent.setup().click(screen.getByText("Enregistrer"));
    await act(async () => retries.shift()?.());
    expect(toasts.success).not.toHaveBeenCalled();
    host.failWrites(null);
    await act(async () => retries.shift()?.());
    await waitFor(() => expect(toasts.success).toHaveBeenCalledWith("Réglages enregistrés"));
    delete window.__QUORIX_SHELL__;
  });
});
