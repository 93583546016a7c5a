// Every acknowledged write stays written, in the real window against the real host: a phone's
// second write is never undone by the desktop's write-back of its first, the phone page's own
// saves are never written back at all, and a save that meets a database locked past the busy
// timeout is shown as unsaved until it lands after the lock.
import assert from "node:assert/strict";
import { join } from "node:path";
import { describe, test } from "node:test";
import { By, Key, until } from "selenium-webdriver";
import {
  appDocument,
  client,
  holdWriteLock,
  largeDocument,
  openWithDocument,
  storedDocument,
  storedText,
} from "./documents.mjs";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { businessDocument } from "./bench/business-document.mjs";
import { launchPhone, pairWithPin, waitPaired } from "./companion-phone.mjs";
import { requestClose, waitForExit, windowIdOf } from "./desktop.mjs";
import { startLanDevServer } from "./lan-dev-server.mjs";
import { APP_ORIGIN, freePort, inPage, screenshotOf, waitFor } from "./harness.mjs";
import { followEvents, phoneWrite, startAndPair } from "./lan-pairing.mjs";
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

function phonePut(base, token) {
  return async (document) => {
    const reply = await phoneWrite(base, token, document);
    assert.equal(reply.status, 200);
  };
}

async function pairedPhone(driver) {
  const { base, token } = await startAndPair(driver);
  return phonePut(base, token);
}

// Closes the window as its close button does, and waits for the process to end.
async function closeAsTheUserDoes(app) {
  const pid = app.appPid();
  requestClose(await windowIdOf(pid));
  await waitForExit(pid, 15_000);
}

// Another writer (a phone, through the LAN server) stores a document while the window is closed.
async function storeWhileClosed(appDataDir, document) {
  const folder = mkdtempSync(join(tmpdir(), "quorix-telu-other-writer-"));
  try {
    const state = join(folder, "state.json");
    writeFileSync(state, JSON.stringify(document));
    const server = await startLanDevServer({ db: join(appDataDir, "pelmacori.db"), state });
    await server.stop();
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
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

  test("a phone's document that loading leaves as it is is shown and not written back", async () => {
    const { driver } = app;
    await openWithDocument(driver, appDocument({ clients: [client("client-1", "Amal")] }), "/clients");
    await waitFor(async () => writtenByWindow(await storedText(driver)), 10_000, "the window's first write-back");
    const { base, token } = await startAndPair(driver);
    const put = phonePut(base, token);
    const events = await followEvents(base, token);
    try {
      // The window's own document and a whole client: the server stores it with its keys sorted.
      const stored = await storedDocument(driver);
      await put({ ...stored, clients: [...stored.clients, client("cli-phone", "Nadia Téléphone")] });
      await driver.wait(
        until.elementLocated(By.xpath("//div[contains(@class,'dt-row')][contains(., 'Nadia Téléphone')]")),
        15_000,
        "the phone's client shown",
      );
      // A change made here once the phone's document is shown: a write-back of that document
      // would have gone to the host before it.
      await clickButton(driver, "+ Nouveau client");
      const name = await driver.wait(until.elementLocated(By.css("input[placeholder='Nom complet']")), 5_000);
      await name.sendKeys("Karim Alaoui", Key.ENTER);
      await waitFor(
        async () => (await storedDocument(driver)).clients.some((c) => c.fullName === "Karim Alaoui"),
        10_000,
        "the new client stored",
      );
      // A last phone write marks the end: every notice before it has reached the stream.
      await put(await storedDocument(driver));
      await waitFor(async () => events.sources().length >= 3, 10_000, "the marker's notice");
      assert.deepEqual(events.sources().slice(0, 3), ["lan_put", "desktop_save", "lan_put"]);
      const names = (await storedDocument(driver)).clients.map((c) => c.fullName);
      assert.deepEqual(names, ["Amal", "Karim Alaoui", "Nadia Téléphone"]);
    } finally {
      events.close();
      await inPage(driver, `return __QUORIX_SHELL__.invoke("stop_lan_server")`);
    }
  });

  test("the phone page's saves load unchanged: the window writes none of them back", async () => {
    const { driver } = app;
    await openWithDocument(driver, businessDocument({ invoices: 60, clients: 8 }), "/clients");
    const port = await freePort();
    const status = await inPage(
      driver,
      `return __QUORIX_SHELL__.invoke("start_lan_server", { pin: "2468", port: arguments[0] })`,
      port,
    );
    const base = `http://127.0.0.1:${port}`;
    const phone = await launchPhone();
    let events;
    try {
      const { page } = phone;
      await page.goto(`${base}/?code=${status.pairCode}`);
      await pairWithPin(page, "2468");
      await waitPaired(page);
      events = await followEvents(base, await page.evaluate(() => localStorage.getItem("quorix-telu.lan.token")));
      const shownInWindow = (name) =>
        driver.wait(
          until.elementLocated(By.xpath(`//div[contains(@class,'dt-row')][contains(., ${JSON.stringify(name)})]`)),
          15_000,
          name,
        );

      // A new invoice for a new client, with a line the catalogue lacks; paid in full; a new client.
      await page.fill("#clientNameInput", "Yasmine Nouvelle");
      await page.fill('[data-field="description"]', "Pose ballon thermodynamique");
      await page.fill('[data-field="amount"]', "2*150+40,5");
      await page.click("#createInvoiceBtn");
      await page.locator("#toast", { hasText: "enregistree" }).waitFor();
      await shownInWindow("Yasmine Nouvelle");
      await page.click('[data-tab-target="invoices"]');
      const card = page.locator("#invoicesList article", { hasText: "Yasmine Nouvelle" });
      await card.locator('[data-invoice-action="paid"]').click();
      await page.locator("#toast", { hasText: "Facture marquee payee." }).waitFor();
      await page.click('[data-tab-target="clients"]');
      await page.fill("#quickClientName", "Société Nouvelle");
      await page.click("#quickAddClientBtn");
      await page.locator("#toast", { hasText: "Client ajoute." }).waitFor();
      // Shown once the window loaded the last of the three: a write-back of any would be under way.
      await shownInWindow("Société Nouvelle");

      // A change made here, then a deletion on the phone to mark the end of the notices.
      await clickButton(driver, "+ Nouveau client");
      const name = await driver.wait(until.elementLocated(By.css("input[placeholder='Nom complet']")), 5_000);
      await name.sendKeys("Karim Alaoui", Key.ENTER);
      await waitFor(
        async () => (await storedDocument(driver)).clients.some((c) => c.fullName === "Karim Alaoui"),
        10_000,
        "the new client stored",
      );
      await page.click('[data-tab-target="invoices"]');
      await card.locator('[data-invoice-action="delete"]').click();
      await page.locator("#toast", { hasText: "Facture supprimee." }).waitFor();
      await waitFor(async () => events.sources().length >= 5, 10_000, "the deletion's notice");
      assert.deepEqual(events.sources().slice(0, 5), ["lan_put", "lan_put", "lan_put", "desktop_save", "lan_put"]);

      const stored = await storedDocument(driver);
      assert.equal(stored.invoices.length, 60);
      const names = stored.clients.map((c) => c.fullName);
      for (const added of ["Yasmine Nouvelle", "Société Nouvelle", "Karim Alaoui"]) assert.ok(names.includes(added));
      assert.ok(stored.services.some((service) => service.name === "Pose ballon thermodynamique"));
      assert.deepEqual(phone.errors, []);
    } finally {
      events?.close();
      await phone.close();
      await inPage(driver, `return __QUORIX_SHELL__.invoke("stop_lan_server")`);
    }
  });

  test("a save behind a lock held past the busy timeout is shown unsaved, then lands after the lock", async () => {
    const { driver } = app;
    await openWithDocument(driver, appDocument({ clients: [client("client-1", "Amal")] }), "/settings");
    const name = await driver.wait(
      until.elementLocated(By.xpath('//input[@id=//label[.="Nom de l\'entreprise"]/@for]')),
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

  test("a document that outgrew web storage: after a restart the unsaved change comes back, never the older copy", async () => {
    const { driver } = app;
    const copyKey = "pelmacori.app.v1";
    const webStorage = (script, ...args) => driver.executeScript(script, ...args);
    await openWithDocument(driver, appDocument({ clients: [client("client-1", "Amal")] }), "/clients");
    await waitFor(async () => writtenByWindow(await storedText(driver)), 10_000, "the window's first write-back");
    await waitFor(async () => (await webStorage(`return localStorage.getItem("${copyKey}")`)) !== null, 5_000, "copy");
    // Web storage nearly full (WebKit keeps 5 M characters per origin): the small document's copy
    // stays, a 300-invoice one no longer fits.
    const room = await webStorage(`
      let size = 5_000_000;
      for (;;) {
        try { localStorage.setItem("quorix-telu.e2e.ballast", "x".repeat(size)); return 5_000_000 - size; }
        catch { size -= 20_000; }
      }`);
    assert.ok(room < 100_000, `room left: ${room}`);
    const larger = largeDocument(300, 40);
    await inPage(
      driver,
      `await __QUORIX_SHELL__.invoke("write_persisted_app_state", { appStateJson: arguments[0] });`,
      JSON.stringify(larger),
    );
    await driver.get(`${APP_ORIGIN}/clients`);
    // Stored without settings: the window fills them in as it loads it, and writes it back.
    await waitFor(
      async () => Object.keys((await storedDocument(driver)).settings).length > 0,
      20_000,
      "the larger document written back",
    );
    await waitFor(
      async () => (await webStorage(`return localStorage.getItem("${copyKey}")`)) === null,
      10_000,
      "the older copy dropped",
    );

    const notice = () =>
      driver.findElements(By.css(".persistence-notice")).then((found) => (found[0] ? found[0].getText() : ""));
    const release = await holdWriteLock(join(app.profile.appDataDir, "pelmacori.db"));
    let released = false;
    try {
      await clickButton(driver, "+ Nouveau client");
      const name = await driver.wait(until.elementLocated(By.css("input[placeholder='Nom complet']")), 5_000);
      await name.sendKeys("Karim Alaoui", Key.ENTER);
      await waitFor(async () => (await notice()).includes("Modifications non enregistrées"), 15_000, "the notice");
      await screenshot(driver, "unsaved-notice-large-document");
      assert.match(await notice(), /gardées sur cet ordinateur/);
      await app.restart(async () => {
        await release();
        released = true;
      });
    } finally {
      if (!released) await release();
    }
    await waitFor(
      async () => (await storedDocument(app.driver)).clients.some((c) => c.fullName === "Karim Alaoui"),
      20_000,
      "the unsaved client written after the restart",
    );
    const stored = await storedDocument(app.driver);
    assert.equal(stored.invoices.length, 300);
    assert.equal(stored.clients.length, 41);
    await app.driver.executeScript(`localStorage.removeItem("quorix-telu.e2e.ballast")`);
  });

  test("unsaved changes offered back and left unanswered are offered again at the next start", async () => {
    const { driver } = app;
    await openWithDocument(driver, appDocument({ clients: [client("client-1", "Amal")] }), "/clients");
    await waitFor(async () => writtenByWindow(await storedText(driver)), 10_000, "the window's first write-back");
    const before = await storedDocument(driver);
    const notice = () =>
      app.driver
        .findElements(By.css(".persistence-notice"))
        .then((found) => Promise.all(found.map((element) => element.getText())))
        .then((texts) => texts.join("\n"));
    const clientNames = async () => (await storedDocument(app.driver)).clients.map((c) => c.fullName).sort();

    // A change the host cannot take, and the window closed on it.
    const release = await holdWriteLock(join(app.profile.appDataDir, "pelmacori.db"));
    let released = false;
    try {
      await clickButton(driver, "+ Nouveau client");
      const name = await driver.wait(until.elementLocated(By.css("input[placeholder='Nom complet']")), 5_000);
      await name.sendKeys("Karim Alaoui", Key.ENTER);
      await waitFor(async () => (await notice()).includes("Modifications non enregistrées"), 15_000, "the notice");
      await closeAsTheUserDoes(app);
      await app.restart(async () => {
        await release();
        released = true;
        const phoneClient = client("cli-phone", "Nadia Téléphone");
        await storeWhileClosed(app.profile.appDataDir, { ...before, clients: [...before.clients, phoneClient] });
      });
    } finally {
      if (!released) await release();
    }

    // Offered; the window closed without an answer: offered again, the change still there.
    for (const start of ["first", "second"]) {
      await waitFor(
        async () => (await notice()).includes("Restaurer mes modifications"),
        20_000,
        `the offer at the ${start} start`,
      );
      assert.match(await notice(), /Garder les données enregistrées/);
      assert.deepEqual(await clientNames(), ["Amal", "Nadia Téléphone"]);
      if (start === "first") {
        await screenshot(app.driver, "restore-offer");
        await closeAsTheUserDoes(app);
        await app.restart();
      }
    }
    await clickButton(app.driver, "Restaurer mes modifications");
    let seen = [];
    await waitFor(
      async () => (seen = await clientNames()).join() === "Amal,Karim Alaoui,Nadia Téléphone",
      20_000,
      "the restored change stored",
    ).catch(async (error) => {
      // Which step stopped: the names stored, and what the notices still say.
      error.message += `; stored ${JSON.stringify(seen)}; notices ${JSON.stringify(await notice())}`;
      throw error;
    });
    await waitFor(async () => (await notice()) === "", 10_000, "the offer gone");
  });
});
