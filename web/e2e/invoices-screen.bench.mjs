// Times the invoices screen in the real window with a stored document of 5,000 invoices and
// 1,000 clients: opening the screen from the navigation bar until the list is painted, and a
// real key press in its search until the updated list is painted.
// Run: QT_APP_BINARY=build/host/shell/quorix-telu web/e2e/with-display.sh node web/e2e/invoices-screen.bench.mjs
import { By, until } from "selenium-webdriver";
import { largeDocument, openWithDocument } from "./documents.mjs";
import { APP_ORIGIN, inPage, launchApp, makeProfile } from "./harness.mjs";

const OPEN_GOAL_MS = 200;
const KEY_GOAL_MS = 50;
const OPENINGS = 15;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const summary = (values) => ({
  first: Math.round(values[0]),
  median: Math.round(median(values)),
  max: Math.round(Math.max(...values)),
  runs: values.length,
});

// In the page: the time from an event until the next frame after it has been painted.
const PAINTED = `const painted = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));`;

async function timeOpenings(driver) {
  return inPage(
    driver,
    `${PAINTED}
     const link = (label) => [...document.querySelectorAll(".app-nav a")].find((a) => a.textContent.trim() === label);
     const times = [];
     for (let run = 0; run < arguments[0]; run++) {
       link("Réglages").click();
       await painted();
       await new Promise((resolve) => setTimeout(resolve, 50));
       const start = performance.now();
       link("Factures").click();
       while (!document.querySelector(".dt-row")) await new Promise((resolve) => setTimeout(resolve, 0));
       await painted();
       times.push(performance.now() - start);
     }
     return times;`,
    OPENINGS,
  );
}

async function timeKeyPresses(driver) {
  await driver.executeScript(
    `${PAINTED}
     window.__keyTimes = [];
     const search = document.querySelector('input[type="search"]');
     let start = 0;
     search.addEventListener("keydown", () => { start = performance.now(); });
     search.addEventListener("input", () => { painted().then(() => window.__keyTimes.push(performance.now() - start)); });`,
  );
  const search = await driver.findElement(By.css('input[type="search"]'));
  const keys = ["c", "l", "i", "e", "n", "t", " ", "0", "4", "\uE003", "\uE003", "\uE003", "9", "\uE003", "\uE003"];
  for (const key of keys) {
    await search.sendKeys(key);
    await driver.sleep(60);
  }
  for (let clear = 0; clear < 7; clear++) {
    await search.sendKeys("\uE003");
    await driver.sleep(60);
  }
  return driver.executeScript("return window.__keyTimes");
}

const profile = makeProfile();
const app = await launchApp(profile);
try {
  const { driver } = app;
  await driver.get(`${APP_ORIGIN}/settings`);
  await openWithDocument(driver, inPage, APP_ORIGIN, largeDocument(5000, 1000), "/invoices");
  await driver.wait(until.elementLocated(By.xpath('//button[normalize-space()="Toutes (5000)"]')), 30_000);
  await driver.manage().setTimeouts({ script: 180_000 });
  const openings = await timeOpenings(driver);
  const keyPresses = await timeKeyPresses(driver);
  const results = {
    document: "5,000 invoices, 1,000 clients",
    openInvoicesScreenMs: { ...summary(openings), goal: OPEN_GOAL_MS, all: openings.map(Math.round) },
    searchKeyPressMs: { ...summary(keyPresses), goal: KEY_GOAL_MS, all: keyPresses.map(Math.round) },
  };
  console.log(JSON.stringify(results, null, 1));
  const over = [];
  if (median(openings) > OPEN_GOAL_MS) over.push("opening");
  if (median(keyPresses) > KEY_GOAL_MS) over.push("key press");
  console.log(over.length === 0 ? "invoices screen: both goals met (medians)" : `invoices screen: over goal: ${over.join(", ")}`);
} finally {
  await app.stop();
  profile.remove();
}
