// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { app, resetApp } from "./state.js";
import { testInvoice as invoice } from "./test-invoice.js";
import { toast } from "./ui.js";
import {
  WHATSAPP_CHAT_ADDRESS,
  buildInvoiceShareBody,
  buildInvoiceSharePayload,
  buildInvoiceShareSubject,
  copyToClipboardSafe,
  invoicePdfFileName,
  invoiceShareContext,
  mailtoUrl,
  normalizeWhatsappPhone,
  openInvoiceEmail,
  openInvoiceWhatsapp,
  promptEmailRecipient,
  promptWhatsappRecipient,
  shareInvoiceFile,
  tryNativeFileShare,
} from "./share.js";

vi.mock("./ui.js", () => ({ toast: vi.fn() }));

function loadDocument({ invoices = [invoice()], clients, businessName = "Atelier Nour" } = {}) {
  app.data = {
    version: 1,
    settings: { businessName, invoicePrefix: "FAC" },
    clients: clients ?? [{ id: "cli-1", fullName: "Amal Bennani", phone: "06 12 34 56 78", city: "Fes" }],
    services: [],
    invoices,
    nextInvoiceNumber: invoices.length + 1,
  };
}

// Browser services the flows use, each replaced by a recording fake.
function fakeBrowser({ share, canShare, prompt = null, clipboard } = {}) {
  const calls = { downloads: [], opened: [], revoked: [] };
  Object.defineProperty(navigator, "share", { value: share, configurable: true, writable: true });
  Object.defineProperty(navigator, "canShare", { value: canShare, configurable: true, writable: true });
  Object.defineProperty(navigator, "clipboard", { value: clipboard, configurable: true, writable: true });
  vi.spyOn(window, "prompt").mockImplementation(typeof prompt === "function" ? prompt : () => prompt);
  vi.spyOn(window, "open").mockImplementation((...args) => {
    calls.opened.push(args);
    return null;
  });
  URL.createObjectURL = vi.fn((blob) => {
    calls.blob = blob;
    return "blob:test/1";
  });
  URL.revokeObjectURL = vi.fn((url) => calls.revoked.push(url));
  vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function click() {
    calls.downloads.push({ href: this.getAttribute("href"), name: this.download, attached: this.isConnected });
  });
  return calls;
}

const toasts = () => toast.mock.calls;

beforeEach(() => {
  resetApp();
  loadDocument();
  toast.mockClear();
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe("share texts", () => {
  it.each([
    ["FAC-2026-0007", "Facture FAC-2026-0007", "FAC-2026-0007.pdf"],
    ["  FAC/2025 01 ", "Facture FAC/2025 01", "-FAC-2025-01-.pdf"],
    ["FAC/2025 01", "Facture FAC/2025 01", "FAC-2025-01.pdf"],
    ["", "Facture ", "facture.pdf"],
    [undefined, "Facture ", "facture.pdf"],
    ["Facture n°3 (été)", "Facture Facture n°3 (été)", "Facture-n-3-t-.pdf"],
    ["a__b--c..d", "Facture a__b--c..d", "a__b--c-d.pdf"],
  ])("number %j: subject %j, file %j", (number, subject, fileName) => {
    expect(buildInvoiceShareSubject({ invoiceNumber: number })).toBe(subject);
    expect(invoicePdfFileName(number)).toBe(fileName);
  });

  it("writes the nine-line message", () => {
    const body = buildInvoiceShareBody(invoice(), "Amal Bennani", "Atelier Nour");
    const money = (n) => `${new Intl.NumberFormat("fr-MA", { minimumFractionDigits: 2 }).format(n)} MAD`;
    expect(body).toBe(
      [
        "Bonjour Amal Bennani,",
        "",
        "Veuillez trouver votre facture FAC-2026-0007.",
        `Total: ${money(1500.5)}`,
        `Reste a payer: ${money(1000.5)}`,
        "Date: 01/03/2026",
        "",
        "Merci,",
        "Atelier Nour",
      ].join("\n"),
    );
    const bare = buildInvoiceShareBody({ invoiceNumber: " 12 " }, "Client", "Quorix Telu").split("\n");
    expect(bare[2]).toBe("Veuillez trouver votre facture  12 .");
    expect(bare.slice(3, 6)).toEqual([`Total: ${money(0)}`, `Reste a payer: ${money(0)}`, "Date: -"]);
  });

  it.each([
    ["+212 6 12 34 56 78", "212612345678"],
    ["0612345678", "212612345678"],
    ["06.12.34.56.78", "212612345678"],
    ["00212612345678", "212612345678"],
    ["0033 6 12 34 56 78", "33612345678"],
    ["06123456", "06123456"],
    ["212612", "212612"],
    ["   ", ""],
    ["abc", ""],
    [undefined, ""],
    [612345678, "612345678"],
  ])("WhatsApp number %j gives %j", (input, digits) => {
    expect(normalizeWhatsappPhone(input)).toBe(digits);
  });

  it("builds the chat and mail links with every text percent-encoded", () => {
    const message = "Bonjour Amal & co,\nTotal: 1 500,50 MAD (été) 'ok' ~*!";
    const chat = new URL(`${WHATSAPP_CHAT_ADDRESS}/212612345678?text=${encodeURIComponent(message)}`);
    expect(chat.pathname).toBe("/212612345678");
    expect(chat.searchParams.get("text")).toBe(message);

    const link = mailtoUrl("a?cc=x@evil.test&bcc=y%40z", "Facture A&B", "x&subject=y\n");
    expect(link).toBe("mailto:a%3Fcc%3Dx@evil.test%26bcc%3Dy%2540z?subject=Facture%20A%26B&body=x%26subject%3Dy%0A");
    expect([...new URL(link).searchParams.keys()]).toEqual(["subject", "body"]);
  });
});

describe("share context and payload", () => {
  it("takes the client's name and the business name, with their fallbacks", () => {
    const context = invoiceShareContext("inv-1");
    expect(context.invoice).toBe(app.data.invoices[0]);
    expect(context.client).toBe(app.data.clients[0]);
    expect(context).toMatchObject({ clientName: "Amal Bennani", businessName: "Atelier Nour" });

    loadDocument({ clients: [{ id: "cli-1", fullName: "" }], businessName: "" });
    expect(invoiceShareContext("inv-1")).toMatchObject({ clientName: "Client", businessName: "Quorix Telu" });
    loadDocument({ clients: [] });
    expect(invoiceShareContext("inv-1")).toMatchObject({ client: null, clientName: "Client" });
    expect(invoiceShareContext("inv-unknown")).toBeNull();
    app.data = null;
    expect(invoiceShareContext("inv-1")).toBeNull();
    expect(buildInvoiceSharePayload("inv-1")).toBeNull();
  });

  it("carries the PDF of the invoice as it is now", () => {
    app.data.invoices[0].invoiceNumber = "FAC/2026 9";
    const payload = buildInvoiceSharePayload("inv-1");
    expect(payload.subject).toBe("Facture FAC/2026 9");
    expect(payload.pdfFileName).toBe("FAC-2026-9.pdf");
    const text = new TextDecoder().decode(payload.pdfBytes);
    expect(text.startsWith("%PDF-1.4\n")).toBe(true);
    expect(text).toContain("(FAC/2026 9) Tj");
    expect(text).toContain("(Amal Bennani) Tj");
  });
});

describe("native sharing", () => {
  const payload = () => buildInvoiceSharePayload("inv-1");

  it("shares the PDF file with the subject and message", async () => {
    const share = vi.fn(async () => {});
    fakeBrowser({ share, canShare: () => true });
    expect(await tryNativeFileShare(payload(), "Partage fait.")).toBe("shared");
    const data = share.mock.calls[0][0];
    expect(data.title).toBe("Facture FAC-2026-0007");
    expect(data.text).toBe(payload().body);
    expect(data.files).toHaveLength(1);
    expect(data.files[0].name).toBe("FAC-2026-0007.pdf");
    expect(data.files[0].type).toBe("application/pdf");
    expect(data.files[0].size).toBe(payload().pdfBytes.length);
    expect(toasts()).toEqual([["Partage fait."]]);
    toast.mockClear();
    expect(await tryNativeFileShare(payload(), "")).toBe("shared");
    expect(toasts()).toEqual([]);
  });

  it.each([
    ["no share function", {}, "unsupported"],
    ["the check refuses the file", { share: vi.fn(), canShare: () => false }, "unsupported"],
    [
      "the user closes the sheet",
      {
        share: async () => {
          throw new DOMException("x", "AbortError");
        },
      },
      "cancelled",
    ],
    [
      "the share is refused",
      {
        share: async () => {
          throw new DOMException("x", "NotAllowedError");
        },
      },
      "failed",
    ],
    [
      "the check throws",
      {
        share: vi.fn(),
        canShare: () => {
          throw new TypeError("x");
        },
      },
      "failed",
    ],
  ])("%s: %s", async (_, browser, outcome) => {
    fakeBrowser(browser);
    expect(await tryNativeFileShare(payload(), "Partage fait.")).toBe(outcome);
    expect(toasts()).toEqual([]);
  });
});

describe("fall-backs", () => {
  it("WhatsApp: the client's phone is offered, the PDF downloaded, the chat opened", async () => {
    vi.useFakeTimers();
    const calls = fakeBrowser({
      prompt: (text, offered) => {
        calls.prompted = [text, offered];
        return "+212 6 12 34 56 78";
      },
    });
    await openInvoiceWhatsapp("inv-1");
    expect(calls.prompted).toEqual(["Numero WhatsApp destinataire", "06 12 34 56 78"]);
    expect(calls.downloads).toEqual([{ href: "blob:test/1", name: "FAC-2026-0007.pdf", attached: true }]);
    expect(calls.blob.type).toBe("application/pdf");
    expect(document.querySelectorAll("a").length).toBe(0);
    expect(calls.opened).toHaveLength(1);
    const [address, target, features] = calls.opened[0];
    expect([target, features]).toEqual(["_blank", "noopener,noreferrer"]);
    const url = new URL(address);
    expect(`${url.origin}${url.pathname}`).toBe(`${WHATSAPP_CHAT_ADDRESS}/212612345678`);
    expect(url.searchParams.get("text")).toBe(buildInvoiceSharePayload("inv-1").body);
    expect(toasts()).toEqual([["WhatsApp ouvert. PDF telecharge pour piece jointe."]]);
    expect(calls.revoked).toEqual([]);
    vi.advanceTimersByTime(500);
    expect(calls.revoked).toEqual(["blob:test/1"]);
  });

  it.each([
    ["a cancelled prompt", null, []],
    ["a number too short", "06 12 345", [["Numero WhatsApp invalide.", "error"]]],
  ])("WhatsApp: %s ends before any download", async (_, answer, expectedToasts) => {
    loadDocument({ clients: [{ id: "cli-1", fullName: "Amal" }] });
    const calls = fakeBrowser({
      prompt: (text, offered) => {
        calls.offered = offered;
        return answer;
      },
    });
    await openInvoiceWhatsapp("inv-1");
    expect(calls.offered).toBe("");
    expect(calls.downloads).toEqual([]);
    expect(calls.opened).toEqual([]);
    expect(toasts()).toEqual(expectedToasts);
  });

  it("an eight-digit number with its 0 is accepted as it stands", () => {
    fakeBrowser({ prompt: "06123456" });
    expect(promptWhatsappRecipient("")).toBe("06123456");
    fakeBrowser({ prompt: "0612345" });
    expect(promptWhatsappRecipient("")).toBeNull();
  });

  it.each([
    ["  amal@example.ma  ", "amal@example.ma", []],
    ["a@b.c.d", "a@b.c.d", []],
    ["", null, [["Email requis.", "error"]]],
    ["   ", null, [["Email requis.", "error"]]],
    ["amal@example", null, [["Email invalide.", "error"]]],
    ["a@b@c.d", null, [["Email invalide.", "error"]]],
    ["a b@c.d", null, [["Email invalide.", "error"]]],
    [null, null, []],
  ])("e-mail answer %j gives %j", (answer, address, expectedToasts) => {
    fakeBrowser({ prompt: answer });
    expect(promptEmailRecipient()).toBe(address);
    expect(window.prompt).toHaveBeenCalledWith("Email destinataire", "");
    expect(toasts()).toEqual(expectedToasts);
  });

  it("e-mail: the PDF is downloaded and the page goes to the mail link", async () => {
    const calls = fakeBrowser({ prompt: " amal@example.ma " });
    const navigations = [];
    const realLocation = window.location;
    Object.defineProperty(window, "location", {
      configurable: true,
      value: {
        set href(value) {
          navigations.push(value);
        },
      },
    });
    try {
      await openInvoiceEmail("inv-1");
    } finally {
      Object.defineProperty(window, "location", { configurable: true, value: realLocation });
    }
    expect(calls.downloads.map((d) => d.name)).toEqual(["FAC-2026-0007.pdf"]);
    expect(navigations).toHaveLength(1);
    const link = new URL(navigations[0]);
    expect(link.protocol).toBe("mailto:");
    expect(link.pathname).toBe("amal@example.ma");
    expect(link.searchParams.get("subject")).toBe("Facture FAC-2026-0007");
    expect(link.searchParams.get("body")).toBe(
      `${buildInvoiceSharePayload("inv-1").body}\n\nLe PDF vient d'etre telecharge sur ce telephone.`,
    );
    expect(toasts()).toEqual([["Application email ouverte. PDF telecharge."]]);
  });

  it.each([
    ["the clipboard takes the message", { writeText: vi.fn(async () => {}) }, "PDF telecharge, message copie."],
    [
      "the clipboard refuses",
      {
        writeText: async () => {
          throw new Error("denied");
        },
      },
      "PDF telecharge. Partagez-le depuis votre telephone.",
    ],
    ["there is no clipboard", undefined, "PDF telecharge. Partagez-le depuis votre telephone."],
  ])("share sheet missing, %s", async (_, clipboard, message) => {
    const calls = fakeBrowser({ clipboard });
    await shareInvoiceFile("inv-1");
    expect(calls.downloads.map((d) => d.name)).toEqual(["FAC-2026-0007.pdf"]);
    if (clipboard && clipboard.writeText.mock) {
      expect(clipboard.writeText).toHaveBeenCalledWith(buildInvoiceSharePayload("inv-1").body);
    }
    expect(toasts()).toEqual([[message]]);
  });

  it.each([
    ["openInvoiceWhatsapp", openInvoiceWhatsapp, "Partage ouvert. Choisissez WhatsApp."],
    ["openInvoiceEmail", openInvoiceEmail, "Partage ouvert. Choisissez votre app email."],
    ["shareInvoiceFile", shareInvoiceFile, "Facture PDF partagee."],
  ])("%s stops after the sheet: shared with its message, dismissed silently", async (_, action, message) => {
    let calls = fakeBrowser({ share: async () => {}, prompt: "0612345678" });
    await action("inv-1");
    expect(toasts()).toEqual([[message]]);
    expect([window.prompt.mock.calls, calls.downloads, calls.opened]).toEqual([[], [], []]);

    toast.mockClear();
    calls = fakeBrowser({
      share: async () => {
        throw new DOMException("x", "AbortError");
      },
      prompt: "0612345678",
    });
    await action("inv-1");
    expect([toasts(), window.prompt.mock.calls, calls.downloads, calls.opened]).toEqual([[], [], [], []]);
  });

  it("an unknown invoice or no document does nothing", async () => {
    const calls = fakeBrowser({ share: vi.fn(), prompt: "0612345678" });
    for (const action of [openInvoiceWhatsapp, openInvoiceEmail, shareInvoiceFile]) await action("inv-unknown");
    app.data = null;
    for (const action of [openInvoiceWhatsapp, openInvoiceEmail, shareInvoiceFile]) await action("inv-1");
    expect([toasts(), navigator.share.mock.calls, window.prompt.mock.calls, calls.downloads]).toEqual([[], [], [], []]);
  });

  it("copyToClipboardSafe writes the empty text for an absent value", async () => {
    const writeText = vi.fn(async () => {});
    fakeBrowser({ clipboard: { writeText } });
    expect(await copyToClipboardSafe(undefined)).toBe(true);
    expect(writeText).toHaveBeenCalledWith("");
  });
});
