// Debian's Chromium as a phone, driven by playwright-core: a fresh profile per phone, a
// phone-sized viewport, and no network beyond what the page asks of 127.0.0.1.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";

export const CHROMIUM = process.env.QT_CHROMIUM || "/usr/bin/chromium";

const CHROMIUM_ARGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

// A phone with its own browser profile. Page errors and dialogs are recorded: a dialog
// other than a confirmation the test expects is answered "no".
export async function launchPhone({ width = 390, height = 844 } = {}) {
  const profile = mkdtempSync(join(tmpdir(), "qt-phone-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_ARGS,
    viewport: { width, height },
    hasTouch: true,
    isMobile: true,
    locale: "fr-MA",
  });
  const page = context.pages()[0] || (await context.newPage());
  const errors = [];
  const dialogs = [];
  page.on("pageerror", (error) => errors.push(String(error)));
  page.on("dialog", async (dialog) => {
    dialogs.push({ type: dialog.type(), message: dialog.message() });
    if (dialog.type() === "confirm" && page.acceptConfirmations) await dialog.accept();
    else await dialog.dismiss();
  });
  page.acceptConfirmations = true;
  return {
    page,
    errors,
    dialogs,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

export const text = (page, selector) => page.locator(selector).textContent();

// The stored document, read with the token the phone holds.
export async function storedDocument(page, baseUrl) {
  const token = await page.evaluate(() => localStorage.getItem("quorix-telu.lan.token"));
  const reply = await fetch(`${baseUrl}api/lan/state`, { headers: { Authorization: `Bearer ${token}` } });
  if (!reply.ok) throw new Error(`GET /api/lan/state answered ${reply.status}`);
  return reply.json();
}

// Pairs from the overlay with the code already in its field.
export async function pairWithPin(page, pin) {
  await page.fill("#pairPinInput", pin);
  await page.click("#pairConnectBtn");
}

export async function waitPaired(page) {
  await page.locator("#pairOverlay").waitFor({ state: "hidden", timeout: 20_000 });
  await page.locator("#connectionText", { hasText: "Connecte au desktop" }).waitFor({ timeout: 20_000 });
}
