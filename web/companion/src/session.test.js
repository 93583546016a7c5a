// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { jsonFetch, sanitizeUiErrorMessage } from "./api.js";
import { pairAndConnect } from "./pairing.js";
import { loadDiagnostics, readQueryCode } from "./session.js";
import { app } from "./state.js";
import { setRedraw } from "./sync.js";
import { activateTab, setConnectionState, setSyncStatus, toast } from "./ui.js";
import { closePage, openPage, settle } from "./test-page.js";

let net;
let elements;

beforeEach(() => {
  ({ elements, net } = openPage());
  setRedraw(() => {});
  vi.stubGlobal("EventSource", undefined);
});

afterEach(closePage);

describe("the shell", () => {
  it("shows one panel and marks its button", () => {
    activateTab("clients");
    const shown = Object.entries(elements.panels).filter(([, panel]) => !panel.classList.contains("hidden"));
    expect(shown.map(([name]) => name)).toEqual(["clients"]);
    expect(elements.navButtons.filter((b) => b.classList.contains("active")).map((b) => b.dataset.tabTarget)).toEqual([
      "clients",
    ]);
  });

  it("shows the newest toast on its line at once and keeps an earlier one above it for the rest of its time", () => {
    const shown = () => [...document.querySelectorAll(".toast.show")].map((line) => [line.textContent, line.className]);
    toast("Erreur", "error");
    vi.advanceTimersByTime(2000);
    toast("Bien");
    expect(elements.toast.className).toBe("toast show");
    expect(shown()).toEqual([
      ["Erreur", "toast error show"],
      ["Bien", "toast show"],
    ]);
    vi.advanceTimersByTime(400);
    expect(shown()).toEqual([["Bien", "toast show"]]);
    vi.advanceTimersByTime(1999);
    expect(elements.toast.classList.contains("show")).toBe(true);
    vi.advanceTimersByTime(1);
    expect(elements.toast.classList.contains("show")).toBe(false);
  });

  it("drops a tone outside the three known ones, and mirrors both lines in the settings", () => {
    setConnectionState(true, "Connecte au desktop", "bogus");
    expect(elements.connectionText.className).toBe("pill");
    expect(elements.settingsConnectionText.textContent).toBe("Connecte au desktop");
    setSyncStatus("Erreur sync. Reessayez.");
    expect(elements.syncText.className).toBe("sync-text online");
    expect(elements.settingsLastSyncText.textContent).toBe("Erreur sync. Reessayez.");
  });
});

describe("jsonFetch", () => {
  it.each([
    [500, "", "Operation impossible. Reessayez."],
    [400, { message: "  Bad\n\n  input " }, "Bad input"],
    [422, { other: 1 }, "HTTP 422"],
    [400, "Failed to parse the request body as JSON: line 1", "Failed to parse the request body as JSON: line 1"],
    [500, { message: "DATABASE is locked" }, "Operation impossible. Reessayez."],
  ])("a %s reply with %j fails with %j", async (status, body, message) => {
    const call = jsonFetch("/api/lan/state", { method: "PUT", body: "{}" }, true);
    net.next("PUT", "/api/lan/state").answer(status, body);
    await expect(call).rejects.toThrow(message);
  });

  it("hides texts that name addresses or tokens", () => {
    expect(sanitizeUiErrorMessage("error sending request for url (http://x)")).toBe("Operation impossible. Reessayez.");
    expect(sanitizeUiErrorMessage("invalid BEARER token")).toBe("Operation impossible. Reessayez.");
    expect(sanitizeUiErrorMessage("db down")).toBe("Operation impossible. Reessayez.");
  });

  it("adds the content type and the token only where they belong", async () => {
    app.token = "abc";
    jsonFetch("/api/lan/diagnostics");
    jsonFetch("/api/lan/state", { method: "PUT", body: "{}" }, true);
    expect(net.requests[0].headers).toEqual({});
    expect(net.requests[1].headers).toEqual({ "content-type": "application/json", authorization: "Bearer abc" });
  });
});

describe("pairing", () => {
  it("keeps the address's code over the server's and reports a running server", async () => {
    readQueryCode("?code=123456");
    const loading = loadDiagnostics();
    net.next("GET", "/api/lan/diagnostics").answer(200, { enabled: true, pairCode: "654321" });
    await loading;
    expect(elements.pairCodeInput.value).toBe("123456");
    expect(elements.settingsPairCodeText.textContent).toBe("654321");
    expect(elements.connectionText.textContent).toBe("Desktop detecte - appairage requis");
    readQueryCode("");
  });

  it.each([
    ["", "1234", "Code a 6 chiffres et PIN requis.", "Code a 6 chiffres et PIN requis."],
    ["123456", "   ", "Code a 6 chiffres et PIN requis.", "Code a 6 chiffres et PIN requis."],
    ["12345", "1234", "Le code doit contenir exactement 6 chiffres.", "Code invalide."],
    ["12a456", "1234", "Le code doit contenir exactement 6 chiffres.", "Code invalide."],
  ])("refuses code %j with PIN %j before sending", async (code, pin, status, message) => {
    elements.pairCodeInput.value = code;
    elements.pairPinInput.value = pin;
    await pairAndConnect();
    expect(elements.pairStatusText.textContent).toBe(status);
    expect(elements.toast.textContent).toBe(message);
    expect(net.requests).toHaveLength(0);
  });

  it("sends one pairing for two quick presses, stores the token and reads the document", async () => {
    elements.pairCodeInput.value = "123 456";
    elements.pairPinInput.value = " 4321 ";
    const first = pairAndConnect();
    pairAndConnect();
    expect(net.count("POST", "/api/lan/pair")).toBe(1);
    const pair = net.next("POST", "/api/lan/pair");
    expect(JSON.parse(pair.body)).toEqual({ code: "123456", pin: "4321" });
    pair.answer(200, { token: "tok" });
    await settle();
    expect(localStorage.getItem("quorix-telu.lan.token")).toBe("tok");
    expect(elements.pairPinInput.value).toBe("");
    net.next("GET", "/api/lan/state").answer(200, {});
    await first;
    expect(elements.toast.textContent).toBe("Telephone connecte.");
    expect(elements.pairOverlay.classList.contains("hidden")).toBe(true);
    expect(elements.pairConnectBtn.disabled).toBe(false);
  });

  it("keeps the PIN and the old token when the pairing is refused", async () => {
    app.token = "old";
    elements.pairCodeInput.value = "123456";
    elements.pairPinInput.value = "9999";
    const pairing = pairAndConnect();
    net.next("POST", "/api/lan/pair").answer(401);
    await pairing;
    expect(app.token).toBe("old");
    expect(elements.pairPinInput.value).toBe("9999");
    expect(elements.pairStatusText.textContent).toBe("Echec appairage. Verifiez code, PIN et reseau Wi-Fi.");
    expect(elements.toast.textContent).toBe("Echec appairage.");
  });
});
