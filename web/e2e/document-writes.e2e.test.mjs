// Every acknowledged write stays written, in the real window against the real host: a phone's
// second write is never undone by the desktop's write-back of its first, and a save that meets a
// database locked past the busy timeout is shown as unsaved until it lands after the lock.
import assert from "node:assert/strict";
import { join } from "node:path";
import { describe, test } from "node:test";
import { By, until } from "selenium-webdriver";
import { appDocument, client, holdWriteLock, largeDocument, openWithDocument, storedText } from "./documents.mjs";
import { mkdirSync, writeFileSync } from "node:fs";
import { APP_ORIGIN, inPage, screenshotOf, waitFor } from "./harness.mjs";
import { phoneWrite, startAndPair } from "./lan-pairing.mjs";
import { windowForSuite } from "./window-suite.mjs";

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// The desktop writes its own form of the document (its keys in its order); a phone's PUT is
// stored with its keys sorted. A row in the desktop's form is one the window wrote.
const writtenByWindow = (text) => text?.startsWith('{"version":1,"settings":') ?? false;
const businessName = (text) => JSON.parse(text).settings.businessName;

async function screenshot(driver, name) {
  const folder = process.env.QT_SCREENSHOT_DIR;
  if (!folder) return;
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, `${name}.png`), await screenshotOf(driver), "base64");
}

async function clickButton(driver, text) {
  const button = await driver.wait(
    until.elementLocated(By.xpath(`//button[normalize-space()=${JSON.stringify(text)}]`)),
    10_000,
    text,
  );
  await driver.executeScript("arguments[0].scrollIntoView({ block: 'center', behavior: 'instant' })", button);
  await button.click();
}

async function pairedPhone(driver) {
  const { base, token } = await startAndPair(driver);
  return async (document) => {
    const reply = await phoneWrite(base, token, document);
    assert.equal(reply.status, 200);
  };
}

describe("document writes in the window", () => {
  const app = windowForSuite();

  test("two phone writes 50 ms apart on a 2,000-invoice document: the row holds the second", async () => {
    const { driver } = app;
    const document = largeDocument(2000, 200);
    await openWithDocument(driver, document, "/");
    await waitFor(async () => writtenByWindow(await storedText(driver)), 30_000, "the window's first write-back");
    const put = await pairedPhone(driver);
    try {
      for (let trial = 1; trial <= 3; trial++) {
        const first = `Essai ${trial} — premier`;
        const second = `Essai ${trial} — second`;
        await put({ ...document, settings: { businessName: first } });
        await sleep(50);
        await put({ ...document, settings: { businessName: second } });
        // The window reloads the second document and writes it back in its own form...
        await waitFor(
          async () => {
            const text = await storedText(driver);
            return writtenByWindow(text) && businessName(text) === second;
          },
          30_000,
          `trial ${trial}: the second document written back`,
        );
        // ...and nothing of the first comes back after it.
        await sleep(1000);
        assert.equal(businessName(await storedText(driver)), second, `trial ${trial}`);
      }
    } finally {
      await inPage(driver, `return __QUORIX_SHELL__.invoke("stop_lan_server")`);
    }
  });

  test("a save behind a lock held past the busy timeout is shown unsaved, then lands after the lock", async () => {
    const { driver } = app;
    await openWithDocument(driver, appDocument({ clients: [client("client-1", "Amal")] }), "/settings");
    const name = await driver.wait(
      until.elementLocated(By.xpath('//label[span[.="Nom de l\'entreprise"]]/input')),
      10_000,
    );
    await driver.wait(async () => (await name.getAttribute("value")) === "Atelier Test", 10_000, "the stored settings");
    await waitFor(async () => writtenByWindow(await storedText(driver)), 10_000, "the window's first write-back");

    const savedToasts = () =>
      driver.findElements(By.xpath('//*[@data-sonner-toast][contains(., "Réglages enregistrés")]'));
    const notice = () =>
      driver.findElements(By.css(".persistence-notice")).then((found) => (found[0] ? found[0].getText() : ""));
    const release = await holdWriteLock(join(app.profile.appDataDir, "pelmacori.db"));
    let released = false;
    try {
      await name.clear();
      await name.sendKeys("Atelier verrouillé");
      await clickButton(driver, "Enregistrer");
      // The write waits out the 5 s busy timeout, fails, and says so in a notice that stays.
      await waitFor(
        async () => (await notice()).includes("Modifications non enregistrées"),
        15_000,
        "the unsaved notice",
      );
      await screenshot(driver, "unsaved-notice");
      assert.match(await notice(), /occupée par un autre programme/);
      await sleep(4000); // longer than a toast lives, and into the next attempt
      assert.match(await notice(), /Modifications non enregistrées/);
      assert.equal((await savedToasts()).length, 0, "nothing says saved while the lock is held");
      await release();
      released = true;
    } finally {
      if (!released) await release();
    }
    await waitFor(
      async () => businessName(await storedText(driver)) === "Atelier verrouillé",
      20_000,
      "the save after the lock",
    );
    await waitFor(async () => (await savedToasts()).length > 0, 10_000, "the saved toast");
    await waitFor(async () => (await notice()) === "", 10_000, "the notice gone");
  });

  test("a document the window cannot load is never written over without the user's word", async () => {
    const { driver } = app;
    const notice = () =>
      driver.findElements(By.css(".persistence-notice")).then((found) => (found[0] ? found[0].getText() : ""));
    // A stored row whose JSON is broken: the notice stays (no toast that vanishes), the row is kept.
    await inPage(
      driver,
      `return __QUORIX_SHELL__.invoke("write_persisted_app_state", { appStateJson: '{"version":1,' })`,
    );
    await driver.get(`${APP_ORIGIN}/clients`);
    await waitFor(
      async () => (await notice()).includes("les données enregistrées sont illisibles"),
      15_000,
      "the notice",
    );
    await screenshot(driver, "unreadable-store-notice");
    await sleep(5000);
    assert.match(await notice(), /illisibles/);
    assert.equal(await storedText(driver), '{"version":1,');

    // The user's word: the document shown replaces the broken row.
    await clickButton(driver, "Remplacer les données enregistrées par celles affichées");
    await clickButton(driver, "Confirmer le remplacement");
    await waitFor(async () => writtenByWindow(await storedText(driver)), 10_000, "the replaced row");
    await waitFor(async () => (await notice()) === "", 10_000, "the notice gone");

    // A phone's document that the window cannot load: said in French, not applied, kept.
    const put = await pairedPhone(driver);
    try {
      await put({ version: 1, invoices: { broken: true } });
      await waitFor(
        async () =>
          (await notice()).includes("Le document envoyé par le téléphone n'a pas pu être lu et n'a pas été appliqué."),
        15_000,
        "the phone notice",
      );
      await sleep(2000);
      assert.deepEqual(JSON.parse(await storedText(driver)).invoices, { broken: true });
    } finally {
      await inPage(driver, `return __QUORIX_SHELL__.invoke("stop_lan_server")`);
    }
  });
});
