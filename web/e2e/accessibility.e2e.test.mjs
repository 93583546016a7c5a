// axe-core run inside the real window on each screen and dialog, empty and with a document: no
// critical or serious violation (colour contrast aside: the palette is the product's own). Then
// the keys: Tab stays inside an open dialog, and the invoice rows open by the keyboard.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { describe, test } from "node:test";
import { By, Key, until } from "selenium-webdriver";
import { appDocument, client, invoice, openWithDocument } from "./documents.mjs";
import { APP_ORIGIN, addLineByKeys, freePort, waitForFrame } from "./harness.mjs";
import { windowForSuite } from "./window-suite.mjs";

const axeSource = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");
const IGNORED_RULES = new Set(["color-contrast"]);
// The editor's client search shows its matches in a drop list that is not yet a named list of
// options; only these two findings are let through, and only there.

/** The critical and serious violations of the page as shown, one line each. */
async function violations(driver) {
  await driver.executeScript(`if (!window.axe) { ${axeSource} }`);
  const found = await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    window.axe
      .run(document, { resultTypes: ["violations"] })
      .then((result) => done(result.violations.map((v) => ({
        id: v.id,
        impact: v.impact,
        targets: v.nodes.map((node) => node.target.join(" ")).slice(0, 3),
      }))))
      .catch((error) => done([{ id: "axe-error", impact: "critical", targets: [String(error)] }]));`);
  return found
    .filter((v) => (v.impact === "critical" || v.impact === "serious") && !IGNORED_RULES.has(v.id))
    .map((v) => `${v.id} (${v.impact}): ${v.targets.join(", ")}`);
}

const byText = (tag, text) => By.xpath(`//${tag}[normalize-space()=${JSON.stringify(text)}]`);
const find = (driver, locator, what) => driver.wait(until.elementLocated(locator), 10_000, what);
/** Clicks what shows that text, brought into view first (the window's driver does not scroll to it). */
async function click(driver, tag, text) {
  const element = await find(driver, byText(tag, text), `${tag} "${text}"`);
  await driver.executeScript("arguments[0].scrollIntoView({ block: 'center', behavior: 'instant' })", element);
  await element.click();
}
const noDialog = (driver) =>
  driver.wait(async () => (await driver.findElements(By.css("[role=dialog]"))).length === 0, 5_000, "no dialog");
const activeLabel = (driver) =>
  driver.executeScript(
    "const e = document.activeElement; return e.getAttribute('aria-label') || e.placeholder || e.textContent.trim();",
  );
const descriptions = (driver) =>
  driver.executeScript(
    "return Array.from(document.querySelectorAll('input[aria-label^=\"Description ligne\"]'), (input) => input.value)",
  );
const insideDialog = (driver) =>
  driver.executeScript("return document.activeElement.closest('[role=dialog]') !== null");

const sample = () =>
  appDocument({
    clients: [client("client-1", "Amal Bennani", { phone: "0612345678" }), client("client-2", "Youssef Idrissi")],
    invoices: [invoice("0001", "client-1", 100, 30), invoice("0002", "client-2", 50)],
  });

describe("accessibility of the window", () => {
  const app = windowForSuite();
  const states = [];
  const check = async (name) => states.push({ name, problems: await violations(app.driver) });

  test("every screen and dialog, empty and with a document", async () => {
    const { driver } = app;
    for (const [document, label] of [
      [appDocument(), "empty"],
      [sample(), "with a document"],
    ]) {
      await openWithDocument(driver, document, "/invoices");
      await find(driver, By.css(".page-title"), "the invoices screen");
      await check(`Factures, ${label}`);
      await openWithDocument(driver, document, "/clients");
      await check(`Clients, ${label}`);
      await openWithDocument(driver, document, "/settings");
      await check(`Réglages, ${label}`);
      await openWithDocument(driver, document, "/");
      await check(`editor, ${label}`);
    }

    // The editor with lines, the client search open, and its two dialogs.
    const description = await find(driver, By.css("input[aria-label='Description ligne 1']"), "line 1");
    await description.sendKeys("Pose porte");
    await driver.findElement(By.css("input[aria-label='Montant ligne 1']")).sendKeys("2*150");
    await check("editor with lines");
    await driver
      .findElement(By.css("input[aria-label='Montant ligne 1']"))
      .sendKeys(Key.chord(Key.CONTROL, Key.DELETE));
    await find(driver, byText("button", "Annuler"), "the undo toast");
    await check("a line removed, its undo offered");
    await click(driver, "button", "Annuler");
    await driver.wait(async () => (await descriptions(driver))[0] === "Pose porte", 5_000, "the line put back");
    const search = await driver.findElement(By.css("input[placeholder='Nom ou telephone du client...']"));
    await search.sendKeys("Nadia");
    await check("client search open");
    await driver.executeScript(
      "arguments[0].dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))",
      await find(driver, By.css(".client-drop-item-new"), "Nouveau client"),
    );
    await find(driver, By.css("[role=dialog]"), "the new-client dialog");
    await check("new client from the editor");
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await noDialog(driver);
    await click(driver, "button", "Ajouter item");
    await find(driver, By.css("[role=dialog]"), "the new-item dialog");
    await check("new item");
    await driver.actions().sendKeys(Key.ESCAPE).perform();

    // The invoices list, a row's detail and the payment dialog.
    await openWithDocument(driver, sample(), "/invoices");
    await (await find(driver, By.css(".dt-row-control"), "a row")).click();
    await find(driver, By.css(".invoice-detail-shell"), "the detail");
    await check("an invoice's detail open");
    await click(driver, "button", "+ Paiement");
    await find(driver, By.css("[role=dialog]"), "the payment dialog");
    await check("payment");
    await click(driver, "button", "Annuler");
    await noDialog(driver);

    await driver.get(`${APP_ORIGIN}/clients`);
    await waitForFrame(driver);
    await click(driver, "button", "+ Nouveau client");
    await find(driver, By.css("[role=dialog]"), "the client modal");
    await check("new client from Clients");
    await driver.actions().sendKeys(Key.ESCAPE).perform();

    // Settings with the LAN server running, then the question on leaving with edits.
    await driver.get(`${APP_ORIGIN}/settings`);
    await waitForFrame(driver);
    await (await find(driver, By.css("input[placeholder='Entrez un PIN']"), "PIN")).sendKeys("2468");
    const port = await driver.findElement(By.xpath("//input[@id=//label[.='Port LAN']/@for]"));
    await port.clear();
    await port.sendKeys(String(await freePort()));
    await click(driver, "button", "Activer LAN");
    await find(driver, By.css(".lan-qr svg"), "the pairing QR code");
    await check("Réglages, LAN running");
    await driver.findElement(By.xpath("//input[@id=//label[.='Ville']/@for]")).sendKeys(" Nord");
    await click(driver, "span", "Factures");
    await find(driver, By.css("[role=dialog]"), "the leave question");
    await check("leaving settings");
    await click(driver, "button", "Rester");
    await noDialog(driver);
    await click(driver, "button", "Désactiver");

    const failing = states.filter((state) => state.problems.length > 0);
    // The print dialog is GTK's own, outside the page: axe cannot reach it.
    assert.ok(states.length >= 18, `states checked: ${states.map((state) => state.name).join("; ")}`);
    assert.deepEqual(failing, []);
  });

  test("Tab stays inside a dialog, and Enter there never reaches the page behind", async () => {
    const { driver } = app;
    await openWithDocument(driver, sample(), "/clients");
    await click(driver, "button", "+ Nouveau client");
    const name = await find(driver, By.css("input[placeholder='Nom complet']"), "the name field");
    await name.sendKeys("Nadia");
    for (let press = 0; press < 12; press += 1) {
      await driver.actions().sendKeys(Key.TAB).perform();
      assert.ok(await insideDialog(driver), `Tab ${press + 1} left the dialog for ${await activeLabel(driver)}`);
    }
    for (let press = 0; press < 12; press += 1) {
      await driver.actions().keyDown(Key.SHIFT).sendKeys(Key.TAB).keyUp(Key.SHIFT).perform();
      assert.ok(await insideDialog(driver), `Shift+Tab ${press + 1} left the dialog`);
    }
    assert.equal(await name.getAttribute("value"), "Nadia");
    assert.match(await driver.getCurrentUrl(), /\/clients$/);
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await driver.wait(async () => (await driver.findElements(By.css("[role=dialog]"))).length === 0, 5_000);
    assert.equal(await activeLabel(driver), "+ Nouveau client");
  });

  test("an invoice's row opens its detail from the keyboard and says so", async () => {
    const { driver } = app;
    await openWithDocument(driver, sample(), "/invoices");
    const search = await find(driver, By.css("input[type=search]"), "the search");
    await search.click();
    let reached = false;
    for (let press = 0; press < 20 && !reached; press += 1) {
      await driver.actions().sendKeys(Key.TAB).perform();
      reached = await driver.executeScript("return document.activeElement.matches('.dt-row-control')");
    }
    assert.ok(reached, "Tab reaches a row's button");
    await driver.actions().sendKeys(Key.ENTER).perform();
    await find(driver, By.css(".invoice-detail-shell"), "the detail");
    assert.equal(await driver.executeScript("return document.activeElement.getAttribute('aria-expanded')"), "true");
    await click(driver, "button", "+ Paiement");
    await find(driver, By.css("[role=dialog]"), "the payment dialog");
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    assert.equal((await driver.findElements(By.css("[role=dialog]"))).length, 1, "Escape leaves the payment open");
    await click(driver, "button", "Annuler");
    await driver.wait(async () => (await driver.findElements(By.css("[role=dialog]"))).length === 0, 5_000);
    await driver.wait(
      async () =>
        driver.executeScript("return document.activeElement.closest('.invoice-detail-shell, .dt-row') !== null"),
      5_000,
      "the focus back at the invoice",
    );
  });

  test("a line removed by Ctrl+Delete comes back from the toast by the keys alone, the cursor in it", async () => {
    const { driver } = app;
    await openWithDocument(driver, sample(), "/");
    const first = await find(driver, By.css("input[aria-label='Description ligne 1']"), "line 1");
    await first.sendKeys(Key.chord(Key.CONTROL, "a"), "Pose porte");
    await addLineByKeys(driver);
    assert.equal(await activeLabel(driver), "Description ligne 2", "Ctrl+Shift+L puts the cursor in the new line");
    await driver.actions().sendKeys("Peinture").perform();
    assert.deepEqual(await descriptions(driver), ["Pose porte", "Peinture"]);
    await first.click();
    await driver.actions().keyDown(Key.CONTROL).sendKeys(Key.DELETE).keyUp(Key.CONTROL).perform();
    await find(driver, byText("button", "Annuler"), "the undo toast");
    assert.deepEqual(await descriptions(driver), ["Peinture"]);
    assert.equal(await activeLabel(driver), "Description ligne 1");

    // Alt+T reaches the toasts, Tab the toast, Tab its button, as the toast says.
    await driver.actions().keyDown(Key.ALT).sendKeys("t").keyUp(Key.ALT).perform();
    await driver.actions().sendKeys(Key.TAB, Key.TAB).perform();
    assert.equal(await activeLabel(driver), "Annuler");
    await driver.actions().sendKeys(Key.ENTER).perform();
    await driver.wait(async () => (await descriptions(driver)).length === 2, 5_000, "the line put back");
    assert.deepEqual(await descriptions(driver), ["Pose porte", "Peinture"]);
    await driver.wait(async () => (await activeLabel(driver)) === "Description ligne 1", 5_000, "the cursor in it");
  });
});
