// Debian's Chromium driven by playwright-core: never a downloaded browser, a fresh profile per
// launch, nothing that reaches out to the network on its own.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";

export const CHROMIUM = process.env.QT_CHROMIUM || "/usr/bin/chromium";

export const CHROMIUM_FLAGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

/** Launches Chromium; playwright gives each launch a fresh temporary --user-data-dir. */
export function launchChromium() {
  return chromium.launch({ executablePath: CHROMIUM, headless: true, args: CHROMIUM_FLAGS });
}

/** Chromium as a phone for the companion's tests: a phone-sized touch viewport in a persistent
 * context over a fresh profile folder, removed again by close(). `serviceWorkers: "block"`
 * keeps the page's service worker out, for a test that holds the page's own requests. */
export async function launchPhoneBrowser({ viewport = { width: 390, height: 844 }, serviceWorkers = "allow" } = {}) {
  const profile = mkdtempSync(join(tmpdir(), "qt-phone-browser-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_FLAGS,
    viewport,
    isMobile: true,
    hasTouch: true,
    serviceWorkers,
  });
  const page = context.pages()[0] ?? (await context.newPage());
  return {
    context,
    page,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}
