import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { attachmentExtension, attachmentSubFolder, saveAttachmentFile } from "./attachments";
import * as bridge from "./bridge";
import { getCopy } from "../document/copy";
import { createFakeShell, type FakeShell } from "./fakeShell";
import { toWhatsappPhone, whatsappChatLink } from "../document/phone";
import { getShell } from "./shell";

let openWindow: ReturnType<typeof vi.fn>;
let consoleError: ReturnType<typeof vi.spyOn>;

function inShell(handlers: Parameters<typeof createFakeShell>[0] = {}): FakeShell {
  const shell = createFakeShell(handlers);
  vi.stubGlobal("window", { __QUORIX_SHELL__: shell, open: openWindow });
  return shell;
}

function outsideShell(): void {
  vi.stubGlobal("window", { open: openWindow });
}

const fail = (text: string) => () => {
  throw new Error(text);
};

beforeEach(() => {
  openWindow = vi.fn();
  consoleError = vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  vi.unstubAllGlobals();
  consoleError.mockRestore();
});

const loggedKeys = () => consoleError.mock.calls.map((call: unknown[]) => call[0]);

describe("getShell", () => {
  it("is null without a window or without the flag, the shell otherwise", () => {
    expect(getShell()).toBeNull();
    outsideShell();
    expect(getShell()).toBeNull();
    const shell = inShell();
    expect(getShell()).toBe(shell);
  });
});

describe("command wrappers in the shell", () => {
  it("send each command with its argument keys", async () => {
    const shell = inShell({
      read_persisted_app_state: () => ({ text: '{"version":1}', revision: "r1" }),
      write_persisted_app_state: (args) => ({ saved: args?.baseRevision !== "old", revision: "r2" }),
      sync_reminder_snapshot: () => null,
      send_native_notification: () => null,
      open_whatsapp: (args) => ({ ...args, url: "u" }),
      start_lan_server: () => ({ enabled: true }),
    });
    expect(await bridge.readPersistedAppState()).toBe('{"version":1}');
    expect(await bridge.writePersistedAppState("{}")).toEqual({ kind: "saved", revision: "r2" });
    expect(await bridge.writePersistedAppState("{}", "r1")).toEqual({ kind: "saved", revision: "r2" });
    expect(await bridge.writePersistedAppState("{}", "old")).toEqual({ kind: "stale", revision: "r2" });
    await bridge.syncReminderSnapshot({ reminderDays: 7, reminders: [] });
    await bridge.sendNativeNotification("T", "B");
    expect(await bridge.openWhatsapp("06 12 34 56 78", "Salam")).toEqual({
      phone: "212612345678",
      message: "Salam",
      url: "u",
    });
    await bridge.startLanServer("1234");
    await bridge.startLanServer("1234", 9000);
    expect(shell.calls).toEqual([
      { cmd: "read_persisted_app_state", args: undefined },
      { cmd: "write_persisted_app_state", args: { appStateJson: "{}" } },
      { cmd: "write_persisted_app_state", args: { appStateJson: "{}", baseRevision: "r1" } },
      { cmd: "write_persisted_app_state", args: { appStateJson: "{}", baseRevision: "old" } },
      { cmd: "sync_reminder_snapshot", args: { snapshot: { reminderDays: 7, reminders: [] } } },
      { cmd: "send_native_notification", args: { title: "T", body: "B" } },
      { cmd: "open_whatsapp", args: { phone: "212612345678", message: "Salam" } },
      { cmd: "start_lan_server", args: { pin: "1234" } },
      { cmd: "start_lan_server", args: { pin: "1234", port: 9000 } },
    ]);
    expect(openWindow).not.toHaveBeenCalled();
  });

  it("tell an empty store apart from a failed read", async () => {
    const shell = inShell({ read_persisted_app_state: () => ({ text: null, revision: "" }) });
    expect(await bridge.readStoredDocument()).toEqual({ kind: "none", revision: "" });
    shell.handlers.set("read_persisted_app_state", () => ({ text: "{}", revision: "r" }));
    expect(await bridge.readStoredDocument()).toEqual({ kind: "stored", text: "{}", revision: "r" });
    shell.handlers.set("read_persisted_app_state", fail("database is locked"));
    const failed = await bridge.readStoredDocument();
    expect(failed).toMatchObject({ kind: "failed", error: { message: "database is locked" } });
    expect(await bridge.readPersistedAppState()).toBeNull();
    // A reply of another shape is a failed read, never "nothing stored".
    shell.handlers.set("read_persisted_app_state", () => '{"version":1}');
    expect(await bridge.readStoredDocument()).toMatchObject({ kind: "failed" });
    expect(loggedKeys()).toEqual([
      "read_persisted_app_state_error",
      "read_persisted_app_state_error",
      "read_persisted_app_state_error",
    ]);
  });

  it("log the failures of the quiet wrappers and never throw", async () => {
    inShell({
      write_persisted_app_state: fail("disk full"),
      sync_reminder_snapshot: fail("invalid args"),
      send_native_notification: fail("no service"),
      get_lan_server_status: fail("Unable to lock LAN status"),
    });
    expect(await bridge.writePersistedAppState("{}", "r")).toMatchObject({
      kind: "failed",
      error: { message: "disk full" },
    });
    await bridge.syncReminderSnapshot({ reminderDays: 7, reminders: [] });
    await bridge.sendNativeNotification("T", "B");
    const status = await bridge.getLanServerStatus();
    expect(status).toEqual({ ...bridge.defaultLanStatus, lastError: "Impossible de lire le statut LAN" });
    expect(loggedKeys()).toEqual([
      "write_persisted_app_state_error",
      "reminder_sync_error",
      "notification_error",
      "get_lan_server_status_error",
    ]);
  });

  it("hand the host's error text to the callers that answer in French", async () => {
    inShell({
      open_whatsapp: fail("Operation not supported"),
      start_lan_server: fail("PIN must be at least 4 characters"),
      stop_lan_server: () => {
        throw "Unable to lock LAN control"; // a bare text, as some shells reject
      },
    });
    await expect(bridge.openWhatsapp("06", "m")).rejects.toThrow("Operation not supported");
    await expect(bridge.startLanServer("12")).rejects.toThrow("PIN must be at least 4 characters");
    await expect(bridge.stopLanServer()).rejects.toThrow("Unable to lock LAN control");
  });

  it("follow the state-changed event until unsubscribed", async () => {
    const shell = inShell();
    const seen: unknown[] = [];
    const stop = await bridge.onDesktopStateChanged((payload) => seen.push(payload));
    shell.emit("desktop-app-state-changed", { source: "lan_put", at: 5 });
    shell.emit("desktop-app-state-changed", null);
    stop();
    shell.emit("desktop-app-state-changed", { source: "lan_put", at: 6 });
    expect(seen).toEqual([{ source: "lan_put", at: 5 }]);
    expect(shell.listenerCount("desktop-app-state-changed")).toBe(0);
  });

  it("log a failed subscription and answer a function that does nothing", async () => {
    const shell = inShell();
    shell.listen = () => Promise.reject(new Error("denied"));
    const stop = await bridge.onDesktopStateChanged(() => {});
    expect(() => stop()).not.toThrow();
    expect(loggedKeys()).toEqual(["desktop_state_change_subscribe_error"]);
  });
});

describe("command wrappers outside the shell", () => {
  it("fall back without a host", async () => {
    outsideShell();
    expect(await bridge.readPersistedAppState()).toBeNull();
    expect(await bridge.readStoredDocument()).toEqual({ kind: "none", revision: "" });
    expect(await bridge.writePersistedAppState("{}", "")).toEqual({ kind: "saved", revision: "" });
    await bridge.syncReminderSnapshot({ reminderDays: 7, reminders: [] });
    await bridge.sendNativeNotification("T", "B");
    expect(await bridge.getLanServerStatus()).toEqual(bridge.defaultLanStatus);
    expect(await bridge.startLanServer("1234")).toEqual({
      ...bridge.defaultLanStatus,
      lastError: "Mode LAN disponible uniquement sur desktop",
    });
    expect(await bridge.stopLanServer()).toEqual(bridge.defaultLanStatus);
    const stop = await bridge.onDesktopStateChanged(() => {});
    expect(() => stop()).not.toThrow();
    expect(consoleError).not.toHaveBeenCalled();
  });

  it("open WhatsApp in a new tab without opener or referrer", async () => {
    outsideShell();
    const link = await bridge.openWhatsapp("+212 6-12-34-56-78", "Salam 👋\nFacture n° 3 (a*b)!");
    const url = "https://wa.me/212612345678?text=Salam%20%F0%9F%91%8B%0AFacture%20n%C2%B0%203%20(a*b)!";
    expect(link).toEqual({ phone: "212612345678", message: "Salam 👋\nFacture n° 3 (a*b)!", url });
    expect(openWindow).toHaveBeenCalledWith(url, "_blank", "noopener,noreferrer");
  });
});

describe("toWhatsappPhone", () => {
  it.each([
    ["06 12 34 56 78", "212612345678"],
    ["+212 6-12-34-56-78", "212612345678"],
    ["212612345678", "212612345678"],
    ["+33 6 12 34 56 78", "33612345678"],
    ["00212612345678", "212612345678"],
    ["0033 6 12 34 56 78", "33612345678"],
    ["(0)6.12.34.56.78", "212612345678"],
    ["+0612", "0612"],
    ["abc", ""],
    ["", ""],
  ])("%j gives %j", (phone, expected) => {
    expect(toWhatsappPhone(phone)).toBe(expected);
  });

  it("builds the chat link with the message encoded as a URI component", () => {
    expect(whatsappChatLink("212600000000", "a b&c=d")).toBe("https://wa.me/212600000000?text=a%20b%26c%3Dd");
  });
});

describe("saveAttachmentFile", () => {
  const file = (name: string, bytes = [1, 2, 3], type = "image/png") => ({
    name,
    type,
    arrayBuffer: async () => new Uint8Array(bytes).buffer,
  });

  it("writes the file under attachments/<invoice>/ in the shell", async () => {
    const shell = inShell();
    const saved = await saveAttachmentFile(file("Reçu mai.PNG"), "FAC-2026-0007", "proof", () => 1765731234567);
    expect(saved).toEqual({
      path: "attachments/fac-2026-0007/proof-1765731234567.PNG",
      previewUrl:
        "files://localhost/home/user/.local/share/com.pelmacori.desktop/attachments/fac-2026-0007/proof-1765731234567.PNG",
      storage: "fs",
      name: "Reçu mai.PNG",
    });
    expect(shell.folders).toEqual(["attachments/fac-2026-0007"]);
    expect([...shell.files.keys()]).toEqual(["attachments/fac-2026-0007/proof-1765731234567.PNG"]);
    expect([...(shell.files.get(saved.path) ?? [])]).toEqual([1, 2, 3]);
  });

  it.each([
    ["scan", "jpg"],
    ["photo.jpeg", "jpeg"],
    ["archive.tar.GZ", "GZ"],
    ["trailing.", "jpg"],
    ["evil.png/../../x", "jpg"],
    ["weird.p%2fng", "jpg"],
    ["long.abcdefghijk", "jpg"],
    ["ten.abcdefghij", "abcdefghij"],
    ["arabic.صورة", "jpg"],
  ])("keeps the extension of %j as %j", (name, extension) => {
    expect(attachmentExtension(name)).toBe(extension);
  });

  it.each([
    ["FAC/2026 n°7", "fac-2026-n-7"],
    ["../..", "-----"],
    ["", "invoice"],
    ["DEV-2026-0001", "dev-2026-0001"],
  ])("turns the folder name %j into %j", (name, folder) => {
    expect(attachmentSubFolder(name)).toBe(folder);
  });

  it("keeps the image inline as a data URL outside the shell", async () => {
    outsideShell();
    const saved = await saveAttachmentFile(file("scan", [104, 105], "image/jpeg"), "FAC-1", "proof");
    expect(saved).toEqual({
      path: "data:image/jpeg;base64,aGk=",
      previewUrl: "data:image/jpeg;base64,aGk=",
      storage: "inline",
      name: "scan",
    });
  });

  it("fails with the shell's error and writes nothing when the folder cannot be made", async () => {
    const shell = inShell();
    shell.mkdir = () => Promise.reject(new Error("refused outside the data folder"));
    await expect(saveAttachmentFile(file("a.png"), "FAC-1", "proof")).rejects.toThrow(
      "refused outside the data folder",
    );
    expect(shell.files.size).toBe(0);
  });
});

describe("getCopy", () => {
  it("offers the two dictionaries and nothing for another language", () => {
    expect(getCopy("fr")).toMatchObject({ appName: "Quorix Telu", dashboard: "Chhal rb7t", remaining: "Baqi" });
    expect(getCopy("darija")).toMatchObject({ appName: "Quorix Telu", invoices: "فواتير", sendReminder: "صيفط تذكير" });
    expect(Object.keys(getCopy("darija") ?? {})).toEqual(Object.keys(getCopy("fr") ?? {}));
    expect(Object.keys(getCopy("fr") ?? {})).toHaveLength(26);
    expect(getCopy("en")).toBeUndefined();
  });
});
