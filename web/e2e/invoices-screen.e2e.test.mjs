// The invoices screen in the real window against the real host: payments with a proof image
// that lands in the application-data folder and shows through the file protocol, and bulk payment.
import assert from "node:assert/strict";
import { existsSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { By, Key, until } from "selenium-webdriver";
import {
  appDocument,
  client,
  clientRecord,
  invoice,
  invoiceRecord,
  largeDocument,
  openWithDocument,
  storedDocument,
} from "./documents.mjs";
import { APP_ORIGIN, launchApp, makeProfile } from "./harness.mjs";

// A 2 x 2 PNG.
const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP8z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==",
  "base64",
);

const document = {
  version: 1,
  settings: {},
  clients: [clientRecord(0), clientRecord(1)],
  services: [],
  invoices: [0, 1, 2, 3].map((i) => invoiceRecord(i, 2)),
  nextInvoiceNumber: 5,
};

describe("the invoices screen", () => {
  const profile = makeProfile();
  let app;
  let driver;
  before(async () => {
    app = await launchApp(profile);
    driver = app.driver;
    await driver.get(`${APP_ORIGIN}/invoices`);
    await openWithDocument(driver, document, "/invoices");
    await driver.wait(until.elementLocated(By.css(".dt-row")), 10_000);
  });
  after(async () => {
    await app?.stop();
    profile.remove();
  });

  const button = (text) => driver.findElement(By.xpath(`//button[normalize-space()="${text}"]`));
  const rowOf = (number) =>
    driver.findElement(By.xpath(`//div[contains(@class,"dt-row")][.//*[contains(text(),"${number}")]]`));
  const toast = (text) =>
    driver.wait(
      until.elementLocated(By.xpath(`//*[@data-sonner-toast][contains(normalize-space(), "${text}")]`)),
      5_000,
    );

  async function pay({ amountText, proofPath }) {
    await button("+ Paiement").click();
    const amount = await driver.wait(until.elementLocated(By.css("#payment-amount")), 5_000);
    if (amountText !== undefined) {
      await amount.clear();
      await amount.sendKeys(amountText);
    } else {
      await button("Tout").click();
    }
    if (proofPath) await driver.findElement(By.css("#payment-proof")).sendKeys(proofPath);
    await button("Valider").click();
    await driver.wait(async () => (await driver.findElements(By.css(".modal-overlay"))).length === 0, 5_000);
  }

  test("a partial then a full payment, the first with a proof image shown from the attachments folder", async () => {
    const proofPath = join(profile.home, "Reçu mai.png");
    writeFileSync(proofPath, PNG);
    await rowOf("FAC-2025-0001").click();
    await pay({ amountText: "40", proofPath });
    await toast("Paiement ajouté");

    const folder = join(profile.appDataDir, "attachments", "fac-2025-0001");
    assert.ok(existsSync(folder), "the proof's folder exists");
    const [file] = readdirSync(folder);
    assert.match(file, /^proof-\d+\.png$/);

    const image = await driver.wait(until.elementLocated(By.css(".invoice-detail-shell img")), 5_000);
    await driver.wait(async () => (await image.getAttribute("naturalWidth")) === "2", 5_000, "the proof image loads");
    assert.match(
      await image.getAttribute("src"),
      /^asset:\/\/localhost\/.*\/attachments\/fac-2025-0001\/proof-\d+\.png$/,
    );

    let stored = (await storedDocument(driver)).invoices.find((i) => i.id === "inv-0");
    assert.equal(stored.paymentStatus, "partial");
    assert.equal(stored.payments[0].amount, 40);
    assert.equal(stored.payments[0].proofImage.path, `attachments/fac-2025-0001/${file}`);
    assert.equal(stored.paymentProofImage.storage, "fs");

    await pay({});
    await driver.wait(
      async () => (await storedDocument(driver)).invoices.find((i) => i.id === "inv-0").paymentStatus === "paid",
      5_000,
    );
    stored = (await storedDocument(driver)).invoices.find((i) => i.id === "inv-0");
    assert.deepEqual(
      stored.payments.map((p) => p.amount),
      [40, stored.total - 40],
    );
    assert.equal(await driver.findElement(By.css(".invoice-detail-state-pill")).getText(), "Payee");
  });

  test("bulk payment marks every selected invoice still owing", async () => {
    await button("Selectionner resultats (4)").click();
    await button("Marquer payees").click();
    await toast("3 facture(s) marquee(s) payee(s)");
    await driver.wait(
      async () => (await storedDocument(driver)).invoices.every((i) => i.paymentStatus === "paid"),
      5_000,
    );
    const stored = await storedDocument(driver);
    const bulk = stored.invoices.filter((i) => i.payments.some((p) => p.note === "Paiement groupe depuis la liste"));
    assert.equal(bulk.length, 3);
    assert.equal((await driver.findElements(By.css(".invoice-bulk-bar"))).length, 0);
  });

  test("an invoice whose client is missing is drawn, and the bulk actions cover exactly the rows drawn", async () => {
    const withOrphan = appDocument({
      clients: [client("client-a", "Amal Berrada")],
      invoices: [invoice("inv-a", "client-a", 300), invoice("inv-orphan", "client-gone", 500, 0, "2026-02-01")],
    });
    await openWithDocument(driver, withOrphan, "/invoices");
    await driver.wait(until.elementLocated(By.css(".dt-row")), 10_000);
    await driver.wait(
      async () => (await driver.findElements(By.css(".dt-row"))).length === 2,
      5_000,
      "a row per invoice",
    );
    await rowOf("Client introuvable");

    await button("Selectionner resultats (2)").click();
    const drawn = await driver.findElements(By.css(".dt-row input[type=checkbox]:checked"));
    assert.equal(
      await driver.findElement(By.css(".invoice-bulk-count")).getText(),
      `${drawn.length} facture(s) selectionnee(s)`,
    );
    await button("Marquer payees").click();
    await toast("2 facture(s) marquee(s) payee(s)");
  });

  test("every amount of the lists and the detail panel shows whole at the window's smallest size", async () => {
    const large = appDocument({
      clients: [client("client-a", "Amal Berrada", { address: "Résidence Les Orangers, appartement 12" })],
      invoices: [invoice("inv-big", "client-a", 1215040.5), invoice("inv-small", "client-a", 80, 20)],
    });
    await driver.manage().window().setRect({ width: 800, height: 600 }); // the window keeps its minimum
    await openWithDocument(driver, large, "/invoices");
    await driver.wait(until.elementLocated(By.css(".dt-row")), 10_000);
    await rowOf("FAC-2026-inv-big").click();
    await driver.wait(until.elementLocated(By.css(".invoice-detail-shell")), 5_000);
    assert.ok((await driver.executeScript("return window.innerWidth")) <= 1120, "the window at its smallest width");
    assert.deepEqual(await cutAmounts(), { shown: 8, cut: [] });

    await driver.findElement(By.xpath('//span[contains(@class,"app-nav-item")][normalize-space()="Clients"]')).click();
    await driver.wait(until.elementLocated(By.css(".dt-row")), 10_000);
    assert.deepEqual(await cutAmounts(), { shown: 2, cut: [] });
  });

  test("in a list of 3,000 invoices the detail opens under its row, both in view, keyboard included", async () => {
    await driver.manage().window().setRect({ width: 1440, height: 920 });
    await openWithDocument(driver, largeDocument(3000, 400), "/invoices");
    await driver.wait(until.elementLocated(By.css(".dt-row")), 10_000);
    const detail = () => driver.wait(until.elementLocated(By.css(".invoice-detail-shell")), 5_000);
    let row = (await driver.findElements(By.css(".dt-row")))[2];
    const rowId = await row.getAttribute("data-invoice-id");
    await row.click();
    await detail();
    assert.deepEqual(await placement(row), { rowInView: true, detailInView: true, detailUnderRow: true });
    assert.ok((await driver.executeScript("return window.scrollY")) < 400, "the view stays at the list's top");

    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await driver.wait(async () => (await driver.findElements(By.css(".invoice-detail-shell"))).length === 0, 5_000);
    assert.equal(
      await driver.executeScript("return document.activeElement.closest('[data-invoice-id]')?.dataset.invoiceId"),
      rowId,
    );

    // Deep in the list, the lowest row in the window: the view moves just enough to show the
    // detail, and the row stays in view. Then the keys alone: the row above, Enter.
    await driver.executeScript("window.scrollTo({ top: 120000, behavior: 'instant' })");
    row = await driver.wait(
      () =>
        driver.executeScript(`
          const whole = Array.from(document.querySelectorAll(".dt-row")).filter((candidate) => {
            const box = candidate.getBoundingClientRect();
            return box.top >= 0 && box.bottom <= innerHeight;
          });
          const lowest = whole.at(-1);
          return lowest && lowest.getBoundingClientRect().bottom > innerHeight - 100 ? lowest : null;`),
      5_000,
      "the rows drawn deep in the list",
    );
    await row.click();
    await detail();
    assert.deepEqual(await placement(row), { rowInView: true, detailInView: true, detailUnderRow: true });

    await driver.actions().sendKeys(Key.ARROW_UP).perform();
    const above = await driver.switchTo().activeElement();
    await driver.actions().sendKeys(Key.ENTER).perform();
    await driver.wait(async () => (await placement(above)).detailUnderRow, 5_000);
    assert.deepEqual(await placement(above), { rowInView: true, detailInView: true, detailUnderRow: true });

    // With that detail scrolled away above, another row is clicked: the detail closing above it
    // does not move it from under the pointer.
    await driver.executeScript(`window.scrollBy({
      top: document.querySelector(".invoice-detail-shell").getBoundingClientRect().bottom + 150,
      behavior: "instant",
    })`);
    const middle = await driver.wait(
      () =>
        driver.executeScript(`return Array.from(document.querySelectorAll(".dt-row"))
          .find((candidate) => candidate.getBoundingClientRect().top >= innerHeight / 3) ?? null`),
      5_000,
    );
    const topOf = (element) => driver.executeScript("return arguments[0].getBoundingClientRect().top", element);
    const clickedAt = await topOf(middle);
    await middle.click();
    await driver.wait(async () => (await placement(middle)).detailUnderRow, 5_000);
    assert.ok(Math.abs((await topOf(middle)) - clickedAt) < 2, "the clicked row stays where it was");
    assert.deepEqual(await placement(middle), { rowInView: true, detailInView: true, detailUnderRow: true });
  });

  /** Whether the row and the detail are whole inside the window, and the detail right under the row. */
  function placement(row) {
    return driver.executeScript(
      `const row = (arguments[0].closest(".dt-row") ?? arguments[0]).getBoundingClientRect();
       const shell = document.querySelector(".invoice-detail-shell");
       const detail = shell ? shell.getBoundingClientRect() : null;
       const inView = (box) => box.top >= 0 && box.bottom <= innerHeight;
       return {
         rowInView: inView(row),
         detailInView: detail !== null && inView(detail),
         detailUnderRow: detail !== null && Math.abs(detail.top - row.bottom) < 4,
       };`,
      row,
    );
  }

  // The amounts drawn on screen (hidden measuring texts aside), and those cut by a box that
  // clips them, broken over two lines, or past the window's right edge.
  function cutAmounts() {
    return driver.executeScript(`
      const cut = [];
      let shown = 0;
      const walker = document.createTreeWalker(document.querySelector("#root"), NodeFilter.SHOW_TEXT);
      for (let node; (node = walker.nextNode()); ) {
        if (getComputedStyle(node.parentElement).visibility === "hidden") continue;
        for (const match of node.data.matchAll(/[0-9][0-9.]*,[0-9]{2} MAD/g)) {
          const range = document.createRange();
          range.setStart(node, match.index);
          range.setEnd(node, match.index + match[0].length);
          const box = range.getBoundingClientRect();
          let whole = range.getClientRects().length === 1 && box.right <= document.documentElement.clientWidth;
          for (let parent = node.parentElement; parent && whole; parent = parent.parentElement) {
            if (getComputedStyle(parent).overflowX === "visible") continue;
            const clip = parent.getBoundingClientRect();
            whole = box.left >= clip.left - 1 && box.right <= clip.right + 1;
          }
          shown += 1;
          if (!whole) cut.push(match[0]);
        }
      }
      return { shown, cut };`);
  }
});
