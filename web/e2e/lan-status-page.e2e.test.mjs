// The LAN status test page ("/companion") in Debian's Chromium, against the real LAN server
// on 127.0.0.1: the served status, the code from the address, and the four API buttons.
import assert from "node:assert/strict";
import { test } from "node:test";
import { startLanDevServer } from "./lan-dev-server.mjs";
import { launchPhoneBrowser } from "./chromium.mjs";

const text = (page, selector) => page.locator(selector).textContent();

test("the LAN test page pairs, never shows the token, and tests it", async () => {
  const server = await startLanDevServer({ pin: "4321" });
  const phone = await launchPhoneBrowser();
  const { page } = phone;
  const errors = [];
  page.on("pageerror", (error) => errors.push(String(error)));
  const status = () => text(page, "#status");
  const output = () => text(page, "#out");
  const storedToken = () => page.evaluate(() => localStorage.getItem("quorix-telu.lan.token"));
  const click = async (id, expectedStatus) => {
    await page.click(`#${id}`);
    await page.locator("#status", { hasText: expectedStatus }).waitFor();
    assert.equal(await status(), expectedStatus);
  };
  try {
    const hostileCode = '"><b id="injected">1</b>';
    await page.goto(`${server.url}companion?code=${encodeURIComponent(hostileCode)}`);
    assert.equal(await page.title(), "Quorix Telu LAN");
    assert.equal(await page.inputValue("#code"), hostileCode);
    assert.equal(await page.locator("#injected").count(), 0);
    assert.match(await text(page, ".card:first-child"), new RegExp(`Code appairage: ${server.pairCode}`));
    assert.match(await text(page, ".card:first-child"), /État serveur: actif/);
    assert.equal(await status(), "Statut: prêt");
    assert.equal(await output(), '{"ok":true,"service":"quorix-telu-lan"}');

    await click("me", "Statut: token invalide");
    assert.equal(await output(), "Error");

    await page.fill("#code", ` ${server.pairCode} `);
    await page.fill("#pin", "9999");
    await click("pair", "Statut: erreur appairage");
    assert.equal(await output(), "Error");
    assert.equal(await storedToken(), null);

    await page.fill("#pin", " 4321 ");
    await click("pair", "Statut: appairé");
    const token = await storedToken();
    assert.match(token, /^[A-Za-z0-9]{40}$/);
    const shown = await output();
    assert.ok(!shown.includes(token));
    assert.deepEqual(JSON.parse(shown), { token: "********" });

    await click("me", "Statut: token valide");
    assert.deepEqual(JSON.parse(await output()), { authenticated: true });
    await click("invoices", "Statut: factures chargées");
    assert.deepEqual(JSON.parse(await output()), { totalCount: 0, unpaidCount: 0, invoices: [] });
    await click("diagnostics", "Statut: diagnostics reçus");
    const diagnostics = JSON.parse(await output());
    assert.equal(diagnostics.pairCode, server.pairCode);
    assert.equal(diagnostics.tokenIssued, true);
    assert.ok(!(await output()).includes(token));
    assert.deepEqual(errors, []);
  } finally {
    await phone.close();
    await server.stop();
  }
});
