// The daily actions in the real window with a business two years in (3,000 invoices), one with
// 10,000 and the heavy business (10,000 invoices of 1 to 40 long lines, about 28 MB; "heavy"):
// each timed from its input event (WebDriver's key or click) to the painted frame
// that shows its outcome. A key in an editor line until the total is painted; "Valider" of a
// payment until its toast; a row of "Factures" until its detail; opening "Factures" and
// "Clients" from the navigation bar until their first rows; a key in the invoices' search
// until the list. Three runs per size, each a fresh window: each run's median, then the
// min / median / max of those three, with the goal beside it and the machine's load.
// Run: QT_APP_BINARY=build/host/shell/quorix-telu web/e2e/with-display.sh node web/e2e/speed/daily-actions.mjs [3000,10000,heavy]
import { loadavg } from "node:os";
import { By, Key, until } from "selenium-webdriver";
import { businessDocument, describeDocument, heavyBusinessDocument } from "../bench/business-document.mjs";
import { timeInput } from "../bench/input-timing.mjs";
import { median, spread, timeKeyPresses } from "../bench/stats.mjs";
import { storeBeforeStart } from "../documents.mjs";
import { APP_ORIGIN, inPage, launchApp, makeProfile, waitFor, waitForFrame } from "../harness.mjs";

const SIZES = (process.argv[2] ?? "3000,10000,heavy").split(",");
const RUNS = 3;
const REPEATS = 7;
const GOALS = {
  editorKey: 16,
  payment: 100,
  rowToDetail: 100,
  openInvoices: 150,
  openClients: 150,
  searchKey: 50,
};
const LABELS = {
  editorKey: "key in an editor line to the painted total",
  payment: '"Valider" a payment to its painted toast',
  rowToDetail: 'a row of "Factures" to its painted detail',
  openInvoices: 'open "Factures" to its painted list',
  openClients: 'open "Clients" to its painted list',
  searchKey: "a key in the invoices' search to the painted list",
};

// The navigation bar's entry, scrolled into view (a long list may have scrolled it away).
async function navLink(driver, label) {
  await driver.executeScript("window.scrollTo(0, 0)");
  return driver.findElement(By.xpath(`//nav//span[contains(@class,"app-nav-item")][normalize-space()="${label}"]`));
}

// Lets the work an earlier action left for later (its save) end before the next one is timed.
async function settle(driver) {
  await inPage(
    driver,
    `await new Promise((resolve) => setTimeout(resolve, 400));
     await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve, 0))));`,
  );
}

async function editorKeys(driver) {
  // Not a timed input: the link is followed as the page's own click would.
  await driver.executeScript("arguments[0].click()", await navLink(driver, "Nouvelle facture"));
  const search = await driver.wait(
    until.elementLocated(By.css('input[placeholder="Nom ou telephone du client..."]')),
    30_000,
  );
  await search.sendKeys("Bennani");
  await driver.wait(until.elementLocated(By.css(".client-drop-item")), 10_000).click();
  await driver.findElement(By.css('[aria-label="Description ligne 1"]')).sendKeys("Pose porte");
  const keys = [..."2*150+40", Key.BACK_SPACE, Key.BACK_SPACE, ..."75", Key.BACK_SPACE, ..."1234.5"];
  return timeKeyPresses(driver, '[aria-label="Montant ligne 1"]', 'output[aria-label="Total"]', keys);
}

async function openScreen(driver, label) {
  const times = [];
  for (let i = 0; i < REPEATS; i++) {
    await (await navLink(driver, "Réglages")).click();
    await driver.wait(async () => (await driver.findElements(By.css(".dt-row"))).length === 0, 30_000);
    await settle(driver);
    const link = await navLink(driver, label);
    times.push(await timeInput(driver, "click", "screen", label, () => link.click()));
  }
  return times;
}

async function searchKeys(driver) {
  await (await navLink(driver, "Factures")).click();
  await driver.wait(until.elementLocated(By.css(".dt-row")), 30_000);
  const keys = [..."bennani", ...Array(7).fill(Key.BACK_SPACE), ..."fac-2025-1", ...Array(3).fill(Key.BACK_SPACE)];
  return timeKeyPresses(driver, 'input[type="search"]', ".dt-body", keys);
}

// The invoice numbers of the rows in view that still have something to pay.
async function rowsToPay(driver) {
  return inPage(
    driver,
    `return [...document.querySelectorAll(".dt-body .dt-row")]
       .filter((row) => row.textContent.includes("Reste") && row.getBoundingClientRect().bottom < innerHeight)
       .map((row) => row.textContent.match(/FAC-\\d{4}-\\d+/)[0]);`,
  );
}

async function rowToDetail(driver, number) {
  await driver.executeScript("window.scrollTo(0, 0)");
  // The list draws the rows near the window once it has seen the scroll.
  const row = await driver.wait(
    () =>
      driver.executeScript(
        `return [...document.querySelectorAll(".dt-body .dt-row")].find((row) => row.textContent.includes(arguments[0] + " "));`,
        number,
      ),
    30_000,
    `the row of ${number}`,
  );
  // An earlier detail may have pushed the row to the window's edge, where a click cannot reach it.
  await driver.executeScript('arguments[0].scrollIntoView({ block: "center" })', row);
  await settle(driver);
  return timeInput(driver, "click", "detail", number, () => row.click());
}

async function payment(driver) {
  const pay = await driver.findElement(By.xpath('//section//button[normalize-space()="+ Paiement"]'));
  // Not a timed input: the dialog is opened as the page's own click would.
  await driver.executeScript("arguments[0].click()", pay);
  const amount = await driver.wait(until.elementLocated(By.css("#payment-amount")), 10_000);
  await amount.sendKeys(Key.chord(Key.CONTROL, "a"), "1");
  await settle(driver);
  const validate = await driver.findElement(By.xpath('//button[normalize-space()="Valider"]'));
  return timeInput(driver, "click", "toast", "Paiement ajouté", () => validate.click());
}

async function invoicesActions(driver) {
  await (await navLink(driver, "Factures")).click();
  await driver.wait(until.elementLocated(By.css(".dt-row")), 30_000);
  const numbers = (await rowsToPay(driver)).slice(0, REPEATS);
  const detail = [];
  const payments = [];
  for (const number of numbers) {
    detail.push(await rowToDetail(driver, number));
    payments.push(await payment(driver));
    await settle(driver);
  }
  return { detail, payments };
}

// The medians of one run's times: until the page showed the outcome (its script's work) and
// until the frame was painted. Key presses come as two lists, timed inputs as a list of pairs.
function medians(times) {
  if (Array.isArray(times)) {
    return { shown: median(times.map((t) => t.shown)), painted: median(times.map((t) => t.painted)) };
  }
  return { shown: times.shown.length ? median(times.shown) : 0, painted: median(times.painted) };
}

// The document stored before the window starts, as a user's earlier session left it; the
// window then opens the settings screen once it shows the document.
async function oneRun(document) {
  const profile = makeProfile();
  storeBeforeStart(profile, document);
  const app = await launchApp(profile);
  try {
    const { driver } = app;
    await driver.manage().setTimeouts({ script: 300_000 }); // a loaded machine is slow, not wrong
    await driver.get(`${APP_ORIGIN}/settings`);
    await waitForFrame(driver);
    await waitFor(
      () => inPage(driver, `return performance.getEntriesByName("quorix-telu:document-shown").length > 0;`),
      120_000,
      "the stored document shown",
    );
    const openInvoices = await openScreen(driver, "Factures");
    const openClients = await openScreen(driver, "Clients");
    const searchKey = await searchKeys(driver);
    const { detail, payments } = await invoicesActions(driver);
    const editorKey = await editorKeys(driver);
    return {
      editorKey: medians(editorKey),
      payment: medians(payments),
      rowToDetail: medians(detail),
      openInvoices: medians(openInvoices),
      openClients: medians(openClients),
      searchKey: medians(searchKey),
    };
  } finally {
    await app.stop();
    profile.remove();
  }
}

for (const size of SIZES) {
  const document = size === "heavy" ? heavyBusinessDocument() : businessDocument({ invoices: Number(size) });
  const runs = [];
  const loads = [];
  for (let run = 0; run < RUNS; run++) {
    loads.push(loadavg()[0]);
    runs.push(await oneRun(document));
  }
  console.log(`daily actions, ${describeDocument(document)}`);
  console.log(`  ${RUNS} runs, each a fresh window and the median of its actions; load ${spread(loads, 1)}`);
  const over = [];
  for (const [name, goal] of Object.entries(GOALS)) {
    const painted = runs.map((r) => r[name].painted);
    const shown = runs.map((r) => r[name].shown);
    console.log(`  ${LABELS[name].padEnd(50)} ${spread(painted)} ms (goal at most ${goal})`);
    console.log(`  ${"  of it until the page showed it".padEnd(50)} ${spread(shown)} ms`);
    if (median(painted) > goal) over.push(name);
  }
  console.log(over.length === 0 ? "  every goal met (medians)" : `  over goal: ${over.join(", ")}`);
}
