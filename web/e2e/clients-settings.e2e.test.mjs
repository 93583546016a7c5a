// The clients and settings screens and the LAN panel in the real window against the real host.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";
import jsQR from "jsqr";
import { PNG } from "pngjs";
import { By, Key, until } from "selenium-webdriver";
import { appDocument, client, invoice, openWithDocument, storedDocument } from "./documents.mjs";
import { APP_ORIGIN, dialogFocused, freePort, screenshotOf, waitForFrame } from "./harness.mjs";
import { windowForSuite } from "./window-suite.mjs";

const screenshotDir = process.env.QT_SCREENSHOT_DIR;

async function screenshot(driver, name) {
  if (!screenshotDir) return;
  mkdirSync(screenshotDir, { recursive: true });
  writeFileSync(join(screenshotDir, `${name}.png`), await screenshotOf(driver), "base64");
}

const byText = (tag, text) => By.xpath(`//${tag}[normalize-space()=${JSON.stringify(text)}]`);

async function toastWith(driver, text) {
  return driver.wait(
    until.elementLocated(By.xpath(`//*[@data-sonner-toast][contains(., ${JSON.stringify(text)})]`)),
    10_000,
    `toast "${text}"`,
  );
}

async function click(driver, tag, text) {
  const element = await driver.wait(until.elementLocated(byText(tag, text)), 10_000, `${tag} "${text}"`);
  await driver.executeScript("arguments[0].scrollIntoView({ block: 'center', behavior: 'instant' })", element);
  await element.click();
}

/** Picks an option of a list as the page sees a choice (the driver cannot open WebKitGTK's popup). */
async function choose(driver, select, value) {
  await driver.executeScript(
    "arguments[0].value = arguments[1]; arguments[0].dispatchEvent(new Event('change', { bubbles: true }));",
    select,
    value,
  );
  assert.equal(await select.getAttribute("value"), value);
}

async function stateLine(driver) {
  return driver.findElement(By.xpath("(//div[starts-with(normalize-space(), 'État:')])[last()]")).getText();
}

async function waitForState(driver, text) {
  await driver.wait(async () => (await stateLine(driver).catch(() => "")) === `État: ${text}`, 15_000, `state ${text}`);
}

/** Reads the QR code as drawn by the window, from a screenshot of its element. */
async function decodeQr(driver, element) {
  const png = PNG.sync.read(Buffer.from(await screenshotOf(driver, element), "base64"));
  const code = jsQR(new Uint8ClampedArray(png.data), png.width, png.height);
  assert.ok(code, "the QR code could not be read from the window");
  return code.data;
}

describe("clients and settings screens", () => {
  const app = windowForSuite();

  test("the clients screen shows totals, refuses to delete a client with invoices and deletes one without", async () => {
    const { driver } = app;
    const document = appDocument({
      clients: [client("client-1", "Amal Bennani"), client("client-2", "Youssef Idrissi", { city: "Casablanca" })],
      invoices: [invoice("0001", "client-1", 100, 70), invoice("0002", "client-1", 50, 50)],
    });
    await openWithDocument(driver, document, "/clients");
    const amalRow = await driver.wait(
      until.elementLocated(By.xpath("//div[contains(@class,'dt-row')][contains(., 'Amal Bennani')]")),
      10_000,
    );
    await screenshot(driver, "clients-list");
    const amalText = await amalRow.getAttribute("textContent");
    assert.match(amalText, /150,00\sMAD/);
    assert.match(amalText, /30,00\sMAD/);

    await amalRow.findElement(By.css("button[title='Supprimer']")).click();
    await toastWith(driver, "Suppression bloquée: 2 facture(s) liée(s).");
    assert.deepEqual(
      (await storedDocument(driver)).clients.map((c) => c.id),
      ["client-1", "client-2"],
    );

    const youssefRow = await driver.findElement(
      By.xpath("//div[contains(@class,'dt-row')][contains(., 'Youssef Idrissi')]"),
    );
    await youssefRow.findElement(By.css("button[title='Supprimer']")).click();
    const confirmation = await driver.wait(until.alertIsPresent(), 5_000);
    assert.equal(await confirmation.getText(), "Supprimer Youssef Idrissi ?");
    await confirmation.accept();
    await toastWith(driver, "Client supprimé");
    await driver.wait(async () => (await storedDocument(driver)).clients.length === 1, 5_000, "the deletion stored");
  });

  test("a new client made in the modal is stored with the default city and found by the search", async () => {
    const { driver } = app;
    await click(driver, "button", "+ Nouveau client");
    const name = await driver.wait(until.elementLocated(By.css("input[placeholder='Nom complet']")), 5_000);
    await dialogFocused(driver);
    await screenshot(driver, "clients-modal");
    await name.sendKeys("Karim Alaoui");
    await driver.findElement(By.css("input[placeholder='+212 6…']")).sendKeys("0661000000", Key.ENTER);
    await toastWith(driver, "Client ajouté");
    await driver.wait(
      async () => (await storedDocument(driver)).clients.some((c) => c.fullName === "Karim Alaoui"),
      5_000,
    );
    const stored = (await storedDocument(driver)).clients.find((c) => c.fullName === "Karim Alaoui");
    assert.equal(stored.city, "Casablanca");

    await driver.findElement(By.css("input[placeholder='Chercher…']")).sendKeys("0661");
    await driver.wait(async () => (await driver.findElements(By.css(".dt-row"))).length === 1, 5_000);
    assert.match(await driver.findElement(By.css(".dt-row")).getAttribute("textContent"), /Karim Alaoui/);
  });

  test("settings store the chosen paper and design", async () => {
    const { driver } = app;
    await driver.get(`${APP_ORIGIN}/settings`);
    await waitForFrame(driver);
    // Edits made before the stored document has loaded are replaced by it.
    const businessName = await driver.wait(
      until.elementLocated(By.xpath('//input[@id=//label[.="Nom de l\'entreprise"]/@for]')),
      10_000,
    );
    await driver.wait(
      async () => (await businessName.getAttribute("value")) === "Atelier Test",
      10_000,
      "the stored settings",
    );
    const paper = await driver.findElement(By.xpath("//select[@id=//label[.='Format papier']/@for]"));
    await choose(driver, paper, "A5");
    const design = await driver.findElement(
      By.xpath('//select[@id=//label[.="Modèle d\'impression par défaut"]/@for]'),
    );
    await choose(driver, design, "pro-minimal");
    await screenshot(driver, "settings");
    await click(driver, "button", "Enregistrer");
    await toastWith(driver, "Réglages enregistrés");
    await driver.wait(
      async () => (await storedDocument(driver)).settings.paperSize === "A5",
      5_000,
      "the settings stored",
    );
    const { settings } = await storedDocument(driver);
    assert.equal(settings.printTemplateId, "pro-minimal");
    assert.equal(settings.tamponStyle, false, "a key the screen does not show keeps its value");
  });

  test("the LAN panel starts the server, shows its pairing QR code, pairs a client, stops, and keeps the port", async () => {
    const { driver } = app;
    const port = await freePort();
    await driver.get(`${APP_ORIGIN}/settings`);
    await waitForFrame(driver);
    await waitForState(driver, "Inactif");
    await driver.findElement(By.css("input[placeholder='Entrez un PIN']")).sendKeys(" 2468 ");
    const portField = await driver.findElement(By.xpath("//input[@id=//label[.='Port LAN']/@for]"));
    await portField.clear();
    await portField.sendKeys(String(port));
    await click(driver, "button", "Activer LAN");
    await toastWith(driver, "Compagnon LAN activé");
    await waitForState(driver, "Actif");

    const code = await driver
      .findElement(By.xpath("//div[starts-with(normalize-space(), 'Code appairage:')]/strong"))
      .getText();
    assert.match(code, /^\d{6}$/);
    // The QR code's library is loaded on first use.
    const qr = await driver.wait(until.elementLocated(By.css(".lan-qr svg")), 10_000);
    const primary = await driver
      .findElement(By.xpath("//div[starts-with(normalize-space(), 'URL locale:')]/strong"))
      .getText();
    assert.equal(await decodeQr(driver, qr), `${primary}/?code=${code}`);
    assert.match(primary, new RegExp(`^http://[^/]+:${port}$`));
    await screenshot(driver, "settings-lan-active");

    // Traffic stays on this machine: the server listens on every interface.
    const base = `http://127.0.0.1:${port}`;
    const pair = (pin) =>
      fetch(`${base}/api/lan/pair`, {
        method: "POST",
        headers: { "content-type": "application/json" },
        body: JSON.stringify({ code, pin }),
      });
    assert.equal((await pair("9999")).status, 401);
    const paired = await pair("2468");
    assert.equal(paired.status, 200);
    const { token } = await paired.json();
    const me = await fetch(`${base}/api/lan/me`, { headers: { authorization: `Bearer ${token}` } });
    assert.equal(me.status, 200);

    // Someone guesses the PIN: after five wrong ones pairing is refused, and the panel says so
    // within seconds, with the time the block ends.
    for (let guess = 0; guess < 5; guess += 1) assert.equal((await pair(String(1000 + guess))).status, 401);
    assert.equal((await pair("2468")).status, 429);
    const blocked = await driver.wait(until.elementLocated(By.css(".lan-pairing-blocked")), 15_000, "the block shown");
    assert.match(
      await blocked.getText(),
      /^Appairage bloqué jusqu'à \d\d:\d\d:\d\d: trop d'essais avec un code ou un PIN erroné\.$/,
    );
    assert.equal(
      await driver.findElement(By.css(".lan-pairing-refused")).getText(),
      "6 tentatives d'appairage refusées (code ou PIN erroné)",
    );
    await screenshot(driver, "settings-lan-pairing-blocked");

    await click(driver, "button", "Désactiver");
    await waitForState(driver, "Inactif");
    await assert.rejects(fetch(`${base}/api/lan/health`));
    assert.equal(await portField.getAttribute("value"), String(port));

    await app.restart();
    await app.driver.get(`${APP_ORIGIN}/settings`);
    await waitForFrame(app.driver);
    await waitForState(app.driver, "Inactif");
    const reopened = await app.driver.findElement(By.xpath("//input[@id=//label[.='Port LAN']/@for]"));
    assert.equal(await reopened.getAttribute("value"), String(port));
    assert.equal(await app.driver.findElement(By.css("input[placeholder='Entrez un PIN']")).getAttribute("value"), "");
  });
});
