// The print driver in Chromium: one print per call through a hidden sandboxed frame that is gone
// afterwards, the window fallback when the frame cannot print, and a blocked pop-up raising nothing.
import { resolve } from "node:path";
import type { Browser, Page } from "playwright-core";
import { build, type Rolldown } from "vite";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { printClient, printInvoiceFixture, printSettings } from "../desktop/print/testSupport";
// @ts-expect-error -- a plain ES module shared with the node:test suites
import { launchChromium } from "./chromium.mjs";

const ORIGIN = "http://print.test";
// The window's own policy: scripts of the origin only, inline styles allowed.
const POLICY =
  "default-src 'self'; img-src 'self' data: blob:; style-src 'self' 'unsafe-inline'; connect-src 'none'; script-src 'self'";

// Records each print, and lets a test make the frame's print throw or block pop-ups.
const SPY = `
window.__prints = [];
window.__opens = [];
window.__mode = { frameThrows: false, popupsBlocked: false };
const frameWindow = Object.getOwnPropertyDescriptor(HTMLIFrameElement.prototype, "contentWindow");
Object.defineProperty(HTMLIFrameElement.prototype, "contentWindow", {
  configurable: true,
  get() {
    const w = frameWindow.get.call(this);
    if (w && !w.__spied) {
      w.__spied = true;
      const realPrint = w.print.bind(w);
      w.print = () => {
        if (window.__mode.frameThrows) throw new Error("print refused");
        window.__prints.push({ via: "frame", url: w.location.href, title: w.document.title, scripts: w.document.scripts.length });
        realPrint();
      };
    }
    return w;
  },
});
const realOpen = window.open.bind(window);
window.open = (...args) => {
  window.__opens.push(args);
  if (window.__mode.popupsBlocked) return null;
  const w = realOpen(...args);
  if (w) w.print = () => window.__prints.push({ via: "window", title: w.document.title, text: w.document.body.innerText });
  return w;
};
`;

let browser: Browser;
let bundle: string;

beforeAll(async () => {
  const result = await build({
    configFile: false,
    logLevel: "silent",
    build: {
      write: false,
      minify: false,
      lib: { entry: resolve(import.meta.dirname, "../desktop/print/index.ts"), formats: ["iife"], name: "QuorixPrint" },
    },
  });
  const output = (Array.isArray(result) ? result[0] : result) as Rolldown.RolldownOutput;
  bundle = output.output[0].code;
  browser = await launchChromium();
});

afterAll(async () => {
  await browser?.close();
});

interface Session {
  page: Page;
  errors: string[];
  console: string[];
}

async function openApp(): Promise<Session> {
  const context = await browser.newContext();
  const page = await context.newPage();
  const errors: string[] = [];
  const console: string[] = [];
  page.on("pageerror", (error) => errors.push(error.message));
  page.on("console", (message) => console.push(message.text()));
  await context.route(`${ORIGIN}/**`, (route) => {
    const path = new URL(route.request().url()).pathname;
    if (path === "/print.js") return route.fulfill({ contentType: "text/javascript", body: bundle });
    if (path === "/spy.js") return route.fulfill({ contentType: "text/javascript", body: SPY });
    // A browser has no print font to offer: the design's own families draw the page.
    if (path === "/print-fonts/face") return route.fulfill({ status: 404, body: "" });
    return route.fulfill({
      contentType: "text/html",
      headers: { "Content-Security-Policy": POLICY },
      body: '<!doctype html><html><head><script src="/spy.js"></script><script src="/print.js"></script></head><body><main>Quorix Telu <button id="opener">Imprimer</button> <button id="next">WhatsApp</button></main></body></html>',
    });
  });
  await page.goto(`${ORIGIN}/`);
  return { page, errors, console };
}

const invoice = printInvoiceFixture();
const client = printClient();

function printFromPage(page: Page, settings = printSettings()): Promise<void> {
  return page.evaluate(
    ([i, c, s]) =>
      (window as unknown as { QuorixPrint: typeof import("../desktop/print/index") }).QuorixPrint.printInvoice(i, c, s),
    [invoice, client, settings] as const,
  );
}

const prints = (page: Page) => page.evaluate(() => (window as unknown as { __prints: unknown[] }).__prints);
const frames = (page: Page) => page.evaluate(() => document.querySelectorAll("iframe").length);
// Prints wait for the page's fonts, which on a loaded machine takes a while: wait for what a
// test expects rather than for a fixed time.
const until = <Arg>(page: Page, condition: (arg: Arg) => boolean, arg?: Arg) =>
  page.waitForFunction(condition, arg as Arg, { timeout: 15_000 });
const frameGone = () => document.querySelectorAll("iframe").length === 0;
const printCount = (count: number) => (window as unknown as { __prints: unknown[] }).__prints.length === count;
const openCount = (count: number) => (window as unknown as { __opens: unknown[] }).__opens.length === count;
const settle = (page: Page, ms: number) => page.waitForTimeout(ms);

describe("printing through the hidden frame", () => {
  it("prints the page once, from a sandboxed frame that runs no script, and removes the frame", async () => {
    const { page, errors, console } = await openApp();
    await printFromPage(page);
    const frame = await page.evaluate(() => {
      const element = document.querySelector("iframe");
      return element && { sandbox: element.getAttribute("sandbox"), hidden: element.getAttribute("aria-hidden") };
    });
    expect(frame).toEqual({ sandbox: "allow-same-origin allow-modals", hidden: "true" });
    await until(page, frameGone);
    expect(await prints(page)).toEqual([{ via: "frame", url: "about:srcdoc", title: "FAC-2026-0042", scripts: 0 }]);
    expect(await frames(page)).toBe(0);
    expect(await page.evaluate(() => (window as unknown as { __opens: unknown[] }).__opens)).toEqual([]);
    expect(errors).toEqual([]);
    expect(console.filter((text) => /sandbox|print/i.test(text))).toEqual([]);
    await page.context().close();
  });

  it("gives the focus back to the control that asked for the print, once the frame is gone", async () => {
    const { page } = await openApp();
    await page.focus("#opener");
    await printFromPage(page);
    await until(page, frameGone);
    expect(await page.evaluate(() => document.activeElement?.id)).toBe("opener");
    await page.keyboard.press("Tab");
    expect(await page.evaluate(() => document.activeElement?.id)).toBe("next");
    await page.context().close();
  });

  it("two prints started one after the other give two prints and leave no frame", async () => {
    const { page } = await openApp();
    await printFromPage(page);
    await printFromPage(page, printSettings({ printTemplateId: "pro-minimal" }));
    expect(await frames(page)).toBe(2);
    await until(page, frameGone);
    expect(await prints(page)).toHaveLength(2);
    expect(await frames(page)).toBe(0);
    await page.context().close();
  });
});

describe("the browser's own locale data", () => {
  it("gives the same money texts as the unit tests", async () => {
    const { page } = await openApp();
    const texts = await page.evaluate(() =>
      [0, -0, 1234.5, 1234567.891].map((amount) =>
        (window as unknown as { QuorixPrint: typeof import("../desktop/print/index") }).QuorixPrint.formatAmount(
          amount,
        ),
      ),
    );
    expect(texts).toEqual(["0,00 MAD", "0,00 MAD", "1.234,50 MAD", "1.234.567,89 MAD"]);
    await page.context().close();
  });
});

describe("the window fallback", () => {
  it("prints through a 900 x 1100 window when the frame's print throws; the window stays open", async () => {
    const { page, errors } = await openApp();
    await page.evaluate(() => ((window as unknown as { __mode: { frameThrows: boolean } }).__mode.frameThrows = true));
    const popup = page.waitForEvent("popup");
    await printFromPage(page);
    const printWindow = await popup;
    await until(page, printCount, 1);
    expect(await page.evaluate(() => (window as unknown as { __opens: unknown[] }).__opens)).toEqual([
      ["", "_blank", "width=900,height=1100"],
    ]);
    const recorded = (await prints(page)) as { via: string; title: string; text: string }[];
    expect(recorded.map(({ via, title }) => ({ via, title }))).toEqual([{ via: "window", title: "FAC-2026-0042" }]);
    expect(recorded[0]?.text).toContain("Atelier Bennani");
    expect(await frames(page)).toBe(0);
    expect(printWindow.isClosed()).toBe(false);
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it("a blocked pop-up prints nothing and raises nothing", async () => {
    const { page, errors } = await openApp();
    await page.evaluate(() => {
      const mode = (window as unknown as { __mode: { frameThrows: boolean; popupsBlocked: boolean } }).__mode;
      mode.frameThrows = true;
      mode.popupsBlocked = true;
    });
    await printFromPage(page);
    await until(page, openCount, 1);
    await settle(page, 400);
    expect(await page.evaluate(() => (window as unknown as { __opens: unknown[] }).__opens)).toHaveLength(1);
    expect(await prints(page)).toEqual([]);
    expect(await frames(page)).toBe(0);
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it("a document without a body prints through the window at once", async () => {
    const { page } = await openApp();
    const popup = page.waitForEvent("popup");
    await page.evaluate(() => document.body.remove());
    await printFromPage(page);
    await popup;
    await until(page, printCount, 1);
    expect(((await prints(page)) as { via: string }[]).map((entry) => entry.via)).toEqual(["window"]);
    await page.context().close();
  });
});
