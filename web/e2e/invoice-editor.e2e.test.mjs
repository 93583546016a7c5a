// The invoice editor in the real window: an invoice written line by line is numbered and stored
// by the autosave, found again after a restart, left untouched by opening it, printed through
// the hidden print frame (never while the paper shows a line the autosave holds back) and sent to
// WhatsApp through the system's URL handler.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { By, Key, until } from "selenium-webdriver";
import { APP_ORIGIN, dialogFocused, makeProfile, registerRecordingHandler, waitForFrame } from "./harness.mjs";
import { requestClose, waitForExit, windowIdOf } from "./desktop.mjs";
import { appDocument, client, openWithDocument, storedText, storedTextOnDisk } from "./documents.mjs";
import { windowForSuite } from "./window-suite.mjs";

const readStored = storedText;
const storedDocument = async (driver) => JSON.parse((await readStored(driver)) ?? "null");
// The editor shows once the stored document has loaded, which a busy machine may delay.
const find = (driver, css) => driver.wait(until.elementLocated(By.css(css)), 10_000, css);
const byLabel = (driver, label) => find(driver, `[aria-label="${label}"]`);

const navigateBy = async (driver, label) =>
  (await driver.findElement(By.xpath(`//span[contains(@class,"app-nav-item")][normalize-space()="${label}"]`))).click();

async function waitForText(driver, text, what = text) {
  await driver.wait(
    async () => (await driver.executeScript("return document.body.innerText")).includes(text),
    10_000,
    what,
  );
}

describe("the invoice editor", () => {
  const profile = makeProfile();
  const opened = registerRecordingHandler(profile);
  const app = windowForSuite(profile);
  const year = new Date().getFullYear();
  const number = `FAC-${year}-0001`;
  let invoiceId;

  test("writes an invoice line by line and the autosave numbers and stores it", async () => {
    const { driver } = app;
    const search = await find(driver, 'input[placeholder="Nom ou telephone du client..."]');
    await search.sendKeys("Amal Berrada");
    await find(driver, ".client-drop-item-new").click();
    await dialogFocused(driver);
    await find(driver, 'input[placeholder="+212 6…"]').sendKeys("06 12 34 56 78", Key.ENTER);

    const description = await byLabel(driver, "Description ligne 1");
    await description.sendKeys("Pose porte");
    await (await byLabel(driver, "Montant ligne 1")).sendKeys("2*150+40");
    await description.sendKeys(Key.chord(Key.CONTROL, Key.SHIFT, "l"));
    await (await byLabel(driver, "Description ligne 2")).sendKeys("Peinture");
    await (await byLabel(driver, "Montant ligne 2")).sendKeys("80");
    assert.equal(await (await find(driver, 'output[aria-label="Total"]')).getText(), "420,00 MAD");

    // A slow machine may let the autosave run between two keys: wait for the last one.
    const numbered = async () =>
      (await storedDocument(driver))?.invoices.find((candidate) => candidate.invoiceNumber === number);
    await driver.wait(async () => (await numbered())?.total === 420, 10_000, "the autosave of the last change");
    await waitForText(driver, `✓ Enregistré — ${number}`, "the save indicator");
    const stored = await storedDocument(driver);
    const invoice = await numbered();
    invoiceId = invoice.id;
    assert.equal(invoice.total, 420);
    assert.deepEqual(
      invoice.lineItems.map((line) => [line.description, line.priceExpression, line.price]),
      [
        ["Pose porte", "2*150+40", 340],
        ["Peinture", "80", 80],
      ],
    );
    assert.equal(stored.clients.find((client) => client.id === invoice.clientId)?.fullName, "Amal Berrada");
    assert.equal(stored.nextInvoiceNumber, 2);
  });

  test("finds the invoice again after a restart, and opening it leaves the stored row as it was", async () => {
    await app.restart();
    const { driver } = app;
    // The start screen shows the draft, which names the saved invoice.
    const firstAmount = async () => (await byLabel(driver, "Montant ligne 1")).getAttribute("value");
    await driver.wait(async () => (await firstAmount()) === "2*150+40", 10_000, "the draft's first line");
    await waitForText(driver, number);

    const before = await readStored(driver);
    await driver.get(`${APP_ORIGIN}/invoices/${invoiceId}/edit`);
    await waitForFrame(driver);
    await waitForText(driver, "Amal Berrada");
    assert.equal(await (await byLabel(driver, "Description ligne 2")).getAttribute("value"), "Peinture");
    // The editor says what it shows is stored, no autosave waiting: opening wrote nothing, or
    // has written it by now.
    await find(driver, ".save-indicator.saved");
    assert.equal(await readStored(driver), before);
  });

  test("prints the saved invoice through the hidden print frame", async () => {
    const { driver } = app;
    await driver.executeScript(`
      window.__printedPages = [];
      new MutationObserver((records) => {
        for (const record of records)
          for (const node of record.addedNodes)
            if (node.tagName === "IFRAME") queueMicrotask(() => window.__printedPages.push(node.srcdoc));
      }).observe(document.body, { childList: true });`);
    await find(driver, ".rail-btn-print").click();
    await driver.wait(
      async () => (await driver.executeScript("return window.__printedPages.length")) > 0,
      10_000,
      "the print frame",
    );
    const page = await driver.executeScript("return window.__printedPages[0]");
    assert.match(page, new RegExp(number));
    assert.match(page, /Amal Berrada/);
    assert.match(page, /420,00 MAD/);
    await driver.wait(
      async () => (await driver.executeScript("return document.querySelectorAll('iframe').length")) === 0,
      10_000,
      "the frame's removal",
    );
  });

  test("refuses to print while a discount line is held back, and prints again once it is gone", async () => {
    const { driver } = app;
    const printButton = await find(driver, ".rail-btn-print");
    await (await byLabel(driver, "Montant ligne 2")).sendKeys(Key.chord(Key.CONTROL, Key.SHIFT, "l"));
    await (await byLabel(driver, "Description ligne 3")).sendKeys("Remise");
    await (await byLabel(driver, "Montant ligne 3")).sendKeys("-200");
    assert.equal(await (await find(driver, 'output[aria-label="Total"]')).getText(), "220,00 MAD");
    await waitForText(driver, "Impression et envoi bloqués — Montant négatif non enregistré");
    assert.equal(await printButton.isEnabled(), false);
    await driver.sleep(1_500); // past the autosave's wait: the line is still not stored
    const held = (await storedDocument(driver)).invoices.find((candidate) => candidate.id === invoiceId);
    assert.equal(held.total, 420);

    await (await byLabel(driver, "Supprimer ligne 3")).click();
    await driver.wait(() => printButton.isEnabled(), 10_000, "the print button");
    assert.ok(!(await driver.executeScript("return document.body.innerText")).includes("Impression et envoi bloqués"));
  });

  test("sends the invoice by WhatsApp to the client's number and records the send", async () => {
    const { driver } = app;
    await find(driver, ".rail-btn-whatsapp").click();
    await driver.wait(async () => opened().length > 0, 10_000, "the URL handler");
    const url = new URL(opened()[0]);
    assert.equal(url.pathname, "/212612345678");
    assert.match(url.searchParams.get("text"), new RegExp(`${number}\\n.*420,00 MAD`));
    await waitForText(driver, "WhatsApp ouvert");
    // The store is written once the outcome is painted, so the row may trail the message by a frame.
    const sentAt = async () =>
      (await storedDocument(driver)).invoices.find((candidate) => candidate.id === invoiceId).lastWhatsappSentAt;
    await driver.wait(sentAt, 10_000, "the send recorded on the invoice");
  });

  test("a location of an unknown invoice shows the not-found page and stores nothing", async () => {
    const { driver } = app;
    const before = await readStored(driver);
    await driver.get(`${APP_ORIGIN}/invoices/inv-unknown/edit`);
    await waitForFrame(driver);
    await waitForText(driver, "404 Page Not Found");
    await driver.sleep(1_200);
    assert.equal(await readStored(driver), before);
  });

  test('"+ Nouvelle facture" after a saved invoice shows an empty one, and the saved invoice stays whole', async () => {
    const { driver } = app;
    await driver.get(`${APP_ORIGIN}/`);
    await waitForFrame(driver);
    // The start screen shows the draft, whose invoice is saved.
    await waitForText(driver, number);
    const before = (await storedDocument(driver)).invoices.find((candidate) => candidate.id === invoiceId);

    await navigateBy(driver, "Factures");
    await (await driver.findElement(By.xpath('//button[normalize-space()="+ Nouvelle facture"]'))).click();
    const search = await find(driver, 'input[placeholder="Nom ou telephone du client..."]');
    assert.equal(await (await byLabel(driver, "Description ligne 1")).getAttribute("value"), "");

    await search.sendKeys("Omar Alaoui");
    await find(driver, ".client-drop-item-new").click();
    await dialogFocused(driver);
    await find(driver, 'input[placeholder="+212 6…"]').sendKeys("0700000000", Key.ENTER);
    await (await byLabel(driver, "Description ligne 1")).sendKeys("Visite");
    await (await byLabel(driver, "Montant ligne 1")).sendKeys("150");
    const second = async () => (await storedDocument(driver))?.invoices.find((candidate) => candidate.id !== invoiceId);
    await driver.wait(async () => (await second())?.total === 150, 10_000, "the second invoice's autosave");
    const after = (await storedDocument(driver)).invoices.find((candidate) => candidate.id === invoiceId);
    assert.deepEqual(after, before);
  });

  test("an amount typed just before another screen opens is stored", async () => {
    const { driver } = app;
    const amount = await byLabel(driver, "Montant ligne 1");
    await amount.sendKeys("0"); // 150 becomes 1500
    await navigateBy(driver, "Factures");
    await find(driver, 'input[aria-label="Chercher"]');
    const second = async () => (await storedDocument(driver)).invoices.find((candidate) => candidate.id !== invoiceId);
    await driver.wait(async () => (await second()).total === 1500, 3_000, "the write made on leaving");
  });

  test("an amount typed just before the window closes is stored, and shows after a restart", async () => {
    const { driver } = app;
    const second = (await storedDocument(driver)).invoices.find((candidate) => candidate.id !== invoiceId);
    await driver.get(`${APP_ORIGIN}/invoices/${second.id}/edit`);
    await waitForFrame(driver);
    const amount = await byLabel(driver, "Montant ligne 1");
    await driver.wait(async () => (await amount.getAttribute("value")) === "1500", 10_000, "the stored amount");
    await amount.sendKeys("0"); // 1500 becomes 15000
    const pid = app.appPid();
    requestClose(await windowIdOf(pid));
    await waitForExit(pid, 10_000);
    const onDisk = JSON.parse(storedTextOnDisk(profile.appDataDir)).invoices.find(
      (candidate) => candidate.id === second.id,
    );
    assert.equal(onDisk.total, 15000);

    await app.restart();
    // The start screen's draft still names this invoice with what it showed before: once the
    // editor says what it shows is stored (no autosave waiting), it has not written over what
    // the edit stored.
    await find(app.driver, ".save-indicator.saved");
    await app.driver.get(`${APP_ORIGIN}/invoices/${second.id}/edit`);
    await waitForFrame(app.driver);
    assert.equal(await (await byLabel(app.driver, "Montant ligne 1")).getAttribute("value"), "15000");
  });

  test("with 300 remembered items the first line is in view when the editor opens, and any item is a few keys away", async () => {
    const { driver } = app;
    const document = appDocument({ clients: [client("client-a", "Amal Berrada")] });
    document.services = Array.from({ length: 300 }, (_, i) => ({
      id: `srv-${i}`,
      name: i === 7 ? "Remplacement chauffe-eau 100 litres, pose et raccordement compris" : `Prestation ${i}`,
      defaultPrice: 100 + i,
      defaultQty: 1,
      createdAt: new Date(Date.UTC(2025, 0, 1) + i * 60_000).toISOString(),
    }));
    await openWithDocument(driver, document, "/");
    const description = await byLabel(driver, "Description ligne 1");
    const lineInView = await driver.executeScript(
      "const box = arguments[0].getBoundingClientRect(); return box.top >= 0 && box.bottom <= innerHeight;",
      description,
    );
    assert.equal(lineInView, true, "the first line shows without scrolling");

    // The start screen shows the draft left by the tests before: the item goes on a new line.
    const lines = async () =>
      driver.executeScript(`return Array.from(document.querySelectorAll(".inv-table tbody tr"), (row) =>
        Array.from(row.querySelectorAll("input"), (input) => input.value))`);
    const before = await lines();
    await (await find(driver, '[aria-controls="inv-item-picker"]')).sendKeys(Key.ENTER);
    await driver.actions().sendKeys("chauffe", Key.ENTER).perform();
    await driver.wait(async () => (await lines()).length > before.length, 5_000, "the item put on a line");
    assert.deepEqual((await lines()).at(-1), [
      "Remplacement chauffe-eau 100 litres, pose et raccordement compris",
      "107",
    ]);
  });
});
