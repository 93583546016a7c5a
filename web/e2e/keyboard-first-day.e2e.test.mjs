// A user's first day with the keyboard alone, in the real window from an empty profile: the
// business name in the settings, a new client from the editor's client search, an invoice of two
// lines, a payment from the invoices screen, then the invoice's print. Every step is a real key
// press sent to whatever holds the focus; the stored row is read from the database file at the end.
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";
import { Key } from "selenium-webdriver";
import { button, keyboardOf, labelled, navLink } from "./keyboard.mjs";
import { storedDocument, storedTextOnDisk } from "./documents.mjs";
import { addLineByKeys, screenshotOf } from "./harness.mjs";
import { windowForSuite } from "./window-suite.mjs";

const screenshotDir = process.env.QT_SCREENSHOT_DIR;

const BUSINESS = "Atelier Benali";
const CLIENT = "Hotel Tazi";
const PHONE = "06 61 23 45 67";

describe("the first day, keyboard only", () => {
  const app = windowForSuite();

  // The window is started before the suite's tests: its driver is known only inside them.
  const keys = () => keyboardOf(app.driver);
  const press = (...pressed) => keys().press(...pressed);
  const focusIs = (condition) => keys().focusIs(condition);
  const tabTo = (...args) => keys().tabTo(...args);
  const assertFocus = (...args) => keys().assertFocus(...args);
  const waitUntil = (condition, what, timeoutMs = 10_000) => app.driver.wait(condition, timeoutMs, what);

  const stored = () => storedDocument(app.driver);

  async function screenshot(name) {
    if (!screenshotDir) return;
    mkdirSync(screenshotDir, { recursive: true });
    writeFileSync(join(screenshotDir, `${name}.png`), await screenshotOf(app.driver), "base64");
  }

  test("names the business in the settings", async () => {
    await waitUntil(() => focusIs("true"), "the page");
    await tabTo(navLink("Réglages"), "the settings link");
    await press(Key.ENTER);
    await waitUntil(
      () => app.driver.executeScript(`return document.querySelector('input[placeholder="Mon entreprise"]') !== null`),
      "the settings screen",
    );
    await tabTo(`el.getAttribute("placeholder") === "Mon entreprise"`, "the business name");
    await press(BUSINESS);
    await tabTo(button("Enregistrer"), "the save button");
    await press(Key.ENTER);
    await waitUntil(async () => (await stored())?.settings.businessName === BUSINESS, "the stored business name");
  });

  test("adds a client from the editor's client search, and writes an invoice of two lines", async () => {
    await tabTo(navLink("Nouvelle facture"), "the new invoice link");
    await press(Key.ENTER);
    const search = `el.getAttribute("role") === "combobox" && ${labelled("Client à facturer")}`;
    await tabTo(search, "the client search");
    await press(CLIENT);
    // No client yet: the typed name points at "Nouveau client", which Enter opens.
    assert.equal(
      await app.driver.executeScript(
        `const id = document.activeElement.getAttribute("aria-activedescendant");
         return id && document.getElementById(id).textContent.trim();`,
      ),
      "Nouveau client",
    );
    await screenshot("client-search-new-client");
    await press(Key.ENTER);
    await waitUntil(() => focusIs(`el.getAttribute("placeholder") === "Nom complet"`), "the dialog's name field");
    assert.equal(await app.driver.executeScript("return document.activeElement.value"), CLIENT);
    await tabTo(`el.getAttribute("placeholder") === "+212 6…"`, "the phone field");
    await press(PHONE, Key.ENTER);
    await waitUntil(
      () => app.driver.executeScript(`return document.querySelector('[role="dialog"]') === null`),
      "the dialog's close",
    );

    await waitUntil(() => focusIs(labelled("Description ligne 1")), "the first line's description after the client");
    await press("Pose porte", Key.TAB);
    await assertFocus(labelled("Montant ligne 1"), "the first line's amount");
    await press("2*150");
    await addLineByKeys(app.driver);
    await waitUntil(() => focusIs(labelled("Description ligne 2")), "the new line's description");
    await press("Peinture", Key.TAB, "150");

    const saved = async () => (await stored())?.invoices[0];
    await waitUntil(async () => (await saved())?.total === 450, "the autosave of both lines");
  });

  test("records a payment from the invoices screen, then opens the invoice's print", async () => {
    await tabTo(navLink("Factures"), "the invoices link");
    await press(Key.ENTER);
    await waitUntil(() => app.driver.executeScript(`return document.querySelector(".dt-row") !== null`), "the list");
    await tabTo(`el.hasAttribute("data-row-control")`, "the invoice's row");
    await press(Key.ENTER);
    await waitUntil(
      () => app.driver.executeScript(`return document.querySelector(".invoice-detail-shell") !== null`),
      "the invoice's detail",
    );
    await tabTo(button("+ Paiement"), "the payment button");
    await press(Key.ENTER);
    await waitUntil(() => focusIs(`el.id === "payment-amount"`), "the payment's amount");
    await press("200", Key.ENTER);
    await waitUntil(async () => (await stored())?.invoices[0]?.paidAmount === 200, "the stored payment");
    await waitUntil(
      () => app.driver.executeScript(`return document.querySelector('[role="dialog"]') === null`),
      "the payment dialog's close",
    );
    await assertFocus(`document.body !== el`, "a control of the screen after the payment");

    await app.driver.executeScript(`
      window.__printFrames = [];
      new MutationObserver((records) => {
        for (const record of records)
          for (const node of record.addedNodes)
            if (node.tagName === "IFRAME") queueMicrotask(() => window.__printFrames.push(node.srcdoc));
      }).observe(document.body, { childList: true });`);
    await tabTo(button("Imprimer"), "the detail's print button");
    await press(Key.ENTER);
    // A driven window ignores print(); the hidden frame that asks for the dialog is the sign.
    await waitUntil(
      async () => (await app.driver.executeScript("return window.__printFrames.length")) > 0,
      "the print frame",
    );
    const page = await app.driver.executeScript("return window.__printFrames[0]");
    assert.match(page, new RegExp(CLIENT));
    assert.match(page, new RegExp(BUSINESS));
    assert.match(page, /450,00 MAD/);
  });

  test("the stored row holds the day's work", () => {
    const document = JSON.parse(storedTextOnDisk(app.profile.appDataDir));
    assert.equal(document.settings.businessName, BUSINESS);
    assert.deepEqual(
      document.clients.map((client) => [client.fullName, client.phone]),
      [[CLIENT, PHONE]],
    );
    const [invoice] = document.invoices;
    assert.equal(document.invoices.length, 1);
    assert.equal(invoice.clientId, document.clients[0].id);
    assert.deepEqual(
      invoice.lineItems.map((line) => [line.description, line.priceExpression, line.price]),
      [
        ["Pose porte", "2*150", 300],
        ["Peinture", "150", 150],
      ],
    );
    assert.deepEqual(
      invoice.payments.map((payment) => payment.amount),
      [200],
    );
    assert.equal(invoice.remainingAmount, 250);
    assert.equal(invoice.paymentStatus, "partial");
  });
});
