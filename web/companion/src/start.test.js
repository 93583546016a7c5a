// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { initializeApp } from "./start.js";
import { app } from "./state.js";
import { setRedraw } from "./sync.js";
import { closePage, openPage, settle } from "./test-page.js";

let net;
let elements;

beforeEach(() => {
  ({ elements, net } = openPage());
  setRedraw(() => {});
  vi.stubGlobal("EventSource", undefined);
});

afterEach(closePage);

describe("start-up", () => {
  it("without a token shows the server's state and asks for a pairing", async () => {
    const starting = initializeApp();
    net.next("GET", "/api/lan/diagnostics").answer(200, { enabled: true, pairCode: "123456" });
    await starting;
    expect(elements.connectionText.textContent).toBe("Desktop detecte - appairage requis");
    expect(elements.syncText.textContent).toBe("Preparation de la session...");
    expect(elements.pairStatusText.textContent).toBe("Appairez ce telephone pour continuer.");
    expect(elements.pairCodeInput.value).toBe("123456");
    expect(document.activeElement).toBe(elements.pairCodeInput);
    expect(elements.appShell.inert).toBe(true);
  });

  it("with a refused token clears it and asks for a pairing", async () => {
    localStorage.setItem("quorix-telu.lan.token", "stale");
    const starting = initializeApp();
    net.next("GET", "/api/lan/diagnostics").fail();
    await settle();
    const check = net.next("GET", "/api/lan/me");
    expect(check.headers.authorization).toBe("Bearer stale");
    check.answer(401);
    await starting;
    expect(localStorage.getItem("quorix-telu.lan.token")).toBeNull();
    expect(elements.connectionText.textContent).toBe("Appairage requis");
    expect(elements.syncText.textContent).toBe("Session mobile non appairee");
    expect(elements.pairStatusText.textContent).toBe("Appairez ce telephone pour continuer.");
  });

  it("with an accepted token reads the document and leaves the overlay closed", async () => {
    localStorage.setItem("quorix-telu.lan.token", "good");
    const starting = initializeApp();
    net.next("GET", "/api/lan/diagnostics").answer(200, { enabled: true, pairCode: null });
    await settle();
    net.next("GET", "/api/lan/me").answer(200, { authenticated: true });
    await settle();
    net.next("GET", "/api/lan/state").answer(200, {});
    await starting;
    expect(app.data.nextInvoiceNumber).toBe(1);
    expect(elements.pairOverlay.classList.contains("hidden")).toBe(true);
    expect(elements.connectionText.textContent).toBe("Connecte au desktop");
    expect(elements.toast.textContent).toBe("");
  });
});
