// The companion page on a phone (Debian's Chromium through launchPhoneBrowser): page errors
// and dialogs recorded, confirmations accepted, prompts answered from `promptAnswers` (else
// cancelled), and the steps the phone tests share.
import { launchPhoneBrowser } from "./chromium.mjs";

/** @param {{ serviceWorkers?: "allow" | "block" }} [options] as launchPhoneBrowser takes them */
export async function launchPhone(options) {
  const browser = await launchPhoneBrowser(options);
  const { page } = browser;
  const errors = [];
  const dialogs = [];
  const promptAnswers = [];
  page.on("pageerror", (error) => errors.push(String(error)));
  page.on("dialog", async (dialog) => {
    const entry = { type: dialog.type(), message: dialog.message() };
    if (dialog.type() === "prompt") entry.defaultValue = dialog.defaultValue();
    dialogs.push(entry);
    if (dialog.type() === "confirm") await dialog.accept();
    else if (dialog.type() === "prompt" && promptAnswers.length) await dialog.accept(promptAnswers.shift());
    else await dialog.dismiss();
  });
  return { page, errors, dialogs, promptAnswers, close: () => browser.close() };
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
