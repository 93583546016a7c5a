// Debian's Chromium driven by playwright-core: never a downloaded browser, a fresh profile per
// launch, nothing that reaches out to the network on its own.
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
