// The window on a common laptop's screen (1366 x 768, run on such a display by CTest) under a
// panel: it opens within the space the panel leaves, its smallest size fits there too, and at
// that size every screen scrolls to its controls and they answer the mouse and the keyboard.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { before, describe, test } from "node:test";
import { By, Key, until } from "selenium-webdriver";
import { windowGeometry, windowIdOf } from "./desktop.mjs";
import { appDocument, client, invoice, openWithDocument, storedDocument } from "./documents.mjs";
import { APP_ORIGIN, focusedBoxAtRest, waitForFrame } from "./harness.mjs";
import { windowForSuite } from "./window-suite.mjs";

// A 27 px panel along the bottom of the screen.
const workArea = { width: 1366, height: 741 };

describe("the window on a 1366 x 768 screen under a panel", () => {
  before(() => {
    const announce = [join(import.meta.dirname, "desktop", "x11.py"), "workarea", "0", "0"];
    execFileSync("/usr/bin/python3", [...announce, String(workArea.width), String(workArea.height)]);
  });
  const app = windowForSuite();
  const buttonXpath = (text) => By.xpath(`//button[normalize-space()="${text}"]`);

  // Scrolls the control into view as the user would (the page scrolls smoothly, which
  // WebDriver's own scrolling does not wait for), checks it is wholly in view, and clicks it.
  async function reachAndClick(locator) {
    const { driver } = app;
    const element = await driver.wait(until.elementLocated(locator), 10_000);
    await driver.executeScript(`arguments[0].scrollIntoView({ block: "center", behavior: "instant" })`, element);
    const inView = `const box = arguments[0].getBoundingClientRect();
       return box.top >= 0 && box.left >= 0 && box.bottom <= innerHeight && box.right <= innerWidth;`;
    await driver.wait(async () => driver.executeScript(inView, element), 5_000, "the control in view");
    await element.click();
  }

  test("opens within the work area, and its smallest size fits there too", async () => {
    const { driver } = app;
    const shown = windowGeometry(await windowIdOf(app.appPid()));
    assert.ok(shown.x >= 0 && shown.y >= 0, JSON.stringify(shown));
    assert.ok(shown.x + shown.width <= workArea.width, JSON.stringify(shown));
    assert.ok(shown.y + shown.height <= workArea.height, JSON.stringify(shown));

    await driver.manage().window().setRect({ width: 800, height: 500 });
    await driver.wait(async () => (await driver.executeScript("return window.innerHeight")) !== shown.height, 5_000);
    assert.deepEqual(await driver.executeScript("return [window.innerWidth, window.innerHeight]"), [1120, 640]);
  });

  // Still at the smallest size.
  test("every screen scrolls to its controls, and they can be clicked", async () => {
    const { driver } = app;
    const clients = [client("c-1", "Client Un")];
    const invoices = Array.from({ length: 12 }, (_, i) => invoice(`inv-${i}`, "c-1", 100 + i));
    await openWithDocument(driver, appDocument({ clients, invoices }), "/invoices/inv-3/edit");

    // The editor's "+ Nouvelle facture" lies under the paper.
    await reachAndClick(buttonXpath("+ Nouvelle facture"));
    await driver.wait(async () => (await driver.executeScript("return location.pathname")) === "/", 5_000);

    // A payment from the invoices screen, in a dialog the window's height holds.
    await driver.get(`${APP_ORIGIN}/invoices`);
    await waitForFrame(driver);
    await reachAndClick(By.xpath(`//div[contains(@class,"dt-row")][contains(., "FAC-2026-inv-0 ")]`));
    await reachAndClick(buttonXpath("+ Paiement"));
    await reachAndClick(buttonXpath("Valider"));
    await driver.wait(
      async () => (await storedDocument(driver)).invoices.find((i) => i.id === "inv-0").paymentStatus === "paid",
      5_000,
    );

    // The settings' "Enregistrer" at the end of a long form.
    await driver.get(`${APP_ORIGIN}/settings`);
    await waitForFrame(driver);
    const name = await driver.wait(until.elementLocated(By.xpath(`//input[@value="Atelier Test"]`)), 5_000);
    await name.clear();
    await name.sendKeys("Atelier du Laptop");
    await reachAndClick(buttonXpath("Enregistrer"));
    await driver.wait(async () => (await storedDocument(driver)).settings.businessName === "Atelier du Laptop", 5_000);
  });

  test("the keyboard reaches the settings' last control and uses it", async () => {
    const { driver } = app;
    await driver.get(`${APP_ORIGIN}/settings`);
    await waitForFrame(driver);
    const name = await driver.wait(until.elementLocated(By.xpath(`//input[@value="Atelier du Laptop"]`)), 5_000);
    await name.clear();
    await name.sendKeys("Atelier au Clavier");
    // Tab on from the name field until the save button holds the focus: it comes into view.
    for (let presses = 0; presses < 40; presses += 1) {
      const focused = await driver.executeScript("return document.activeElement.textContent.trim()");
      if (focused === "Enregistrer") break;
      await driver.actions().sendKeys(Key.TAB).perform();
    }
    assert.equal(await driver.executeScript("return document.activeElement.textContent.trim()"), "Enregistrer");
    // The page scrolls smoothly towards the focused button: its box counts once the scroll is over.
    const box = await focusedBoxAtRest(driver);
    const height = await driver.executeScript("return innerHeight");
    assert.ok(box.top >= 0 && box.bottom <= height, `the button at ${JSON.stringify(box)} in a ${height} px window`);
    await driver.actions().sendKeys(Key.ENTER).perform();
    await driver.wait(async () => (await storedDocument(driver)).settings.businessName === "Atelier au Clavier", 5_000);
  });
});
