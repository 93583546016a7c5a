// Printing a stored invoice from the invoices list in the real window, with the business two
// years in (3,000 invoices) and at 10,000: from the click on a row's print button to GTK's
// print dialog on the display. WebKit ignores print() in a window driven by WebDriver, so a
// first window under WebDriver finds where the navigation bar and the first row's print button
// lie, and windows started as a user starts them are then clicked with xdotool; the dialog is
// looked for on the display every few milliseconds and closed with Escape. Three windows per
// size, three prints in each: each window's median, then the min / median / max of those.
// Run: QT_APP_BINARY=build/host/shell/quorix-telu web/e2e/with-display.sh node web/e2e/speed/print-dialog.mjs [3000,10000]
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { loadavg } from "node:os";
import { join } from "node:path";
import { By, until } from "selenium-webdriver";
import { businessDocument, describeDocument } from "../bench/business-document.mjs";
import { median, spread } from "../bench/stats.mjs";
import { endProcessGroup, printDialog, windowGeometry, windowIdOf, xdotool } from "../desktop.mjs";
import { appDocument, client, invoice, openWithDocument } from "../documents.mjs";
import { appBinary, appProcessIn, launchApp, makeProfile, waitFor } from "../harness.mjs";
import { onOwnSessionBus } from "../session-bus.mjs";

const SIZES = (process.argv[2] ?? "3000,10000").split(",").map(Number);
const WINDOWS = 3;
const PRINTS = 3;
const GOAL_MS = 500;

// Where the navigation's "Factures" and the first row's print button lie in the page: the same
// for every document (the row's actions are the last column, of a fixed width).
async function places() {
  const profile = makeProfile();
  const app = await launchApp(profile);
  try {
    const { driver } = app;
    const small = appDocument({ clients: [client("c1", "Atelier Bennani")], invoices: [invoice("0001", "c1", 1200)] });
    await openWithDocument(driver, small, "/");
    const rectOf = (selector, text) =>
      driver.executeScript(
        `const [selector, text] = arguments;
         const found = [...document.querySelectorAll(selector)].find((e) => !text || e.textContent.trim() === text);
         const r = found.getBoundingClientRect();
         return { x: r.x + r.width / 2, y: r.y + r.height / 2 };`,
        selector,
        text,
      );
    const invoicesLink = await rectOf(".app-nav-item", "Factures");
    await driver.findElement(By.xpath('//*[contains(@class,"app-nav-item")][normalize-space()="Factures"]')).click();
    await driver.wait(until.elementLocated(By.css(".dt-row")), 30_000);
    return { invoicesLink, printButton: await rectOf('.dt-row button[title="Imprimer"]') };
  } finally {
    await app.stop();
    profile.remove();
  }
}

// A profile whose database holds the document, as the window stores it.
function profileWith(document) {
  const profile = makeProfile();
  mkdirSync(profile.appDataDir, { recursive: true });
  const file = join(profile.home, "document.json");
  writeFileSync(file, JSON.stringify(document));
  execFileSync("sqlite3", [
    join(profile.appDataDir, "pelmacori.db"),
    "PRAGMA page_size = 65536; PRAGMA journal_mode = WAL;" +
      "CREATE TABLE app_state_store (id INTEGER PRIMARY KEY CHECK (id = 1), state_json TEXT NOT NULL, updated_at TEXT NOT NULL);" +
      `INSERT INTO app_state_store VALUES (1, CAST(readfile('${file}') AS TEXT), '0');`,
  ]);
  return profile;
}

const click = ({ x, y }) => xdotool("mousemove", String(Math.round(x)), String(Math.round(y)), "click", "1");
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function oneWindow(document, where) {
  const profile = profileWith(document);
  const log = [];
  const bus = onOwnSessionBus(profile.home, [appBinary]);
  const window = spawn(bus.argv[0], bus.argv.slice(1), {
    env: { ...process.env, ...profile.env, ...bus.env },
    stdio: ["ignore", "pipe", "pipe"],
    detached: true,
  });
  window.stdout.on("data", (chunk) => log.push(String(chunk)));
  window.stderr.on("data", (chunk) => log.push(String(chunk)));
  try {
    const pid = await waitFor(() => appProcessIn(window.pid), 30_000, "the application's process");
    const windowId = await windowIdOf(pid);
    const origin = await waitFor(
      () => {
        const geometry = windowGeometry(windowId);
        return geometry.width >= 1120 ? geometry : null;
      },
      30_000,
      "the window's full size",
    );
    const onScreen = ({ x, y }) => ({ x: origin.x + x, y: origin.y + y });
    await waitFor(() => log.join("").includes("document painted"), 120_000, "the stored document");
    click(onScreen(where.invoicesLink));
    await pause(3000); // the list drawn, the first save after loading done
    const times = [];
    for (let print = 0; print < PRINTS; print++) {
      const start = performance.now();
      click(onScreen(where.printButton));
      const dialog = await waitFor(printDialog, 60_000, "GTK's print dialog");
      times.push(performance.now() - start);
      await pause(500);
      xdotool("windowfocus", "--sync", dialog);
      xdotool("key", "--clearmodifiers", "Escape");
      await waitFor(() => !printDialog(), 30_000, "the dialog to close");
      await pause(2000); // the print frame removed
    }
    return median(times);
  } catch (error) {
    error.message += `\n--- window output ---\n${log.join("")}`;
    throw error;
  } finally {
    await endProcessGroup(window);
    profile.remove();
  }
}

const where = await places();
for (const invoices of SIZES) {
  const document = businessDocument({ invoices });
  const medians = [];
  const loads = [];
  for (let run = 0; run < WINDOWS; run++) {
    loads.push(loadavg()[0]);
    medians.push(await oneWindow(document, where));
  }
  console.log(`print from the invoices list, ${describeDocument(document)}`);
  console.log(`  ${WINDOWS} windows, ${PRINTS} prints each (median of each window); load ${spread(loads, 1)}`);
  console.log(`  click on "Imprimer" to GTK's print dialog shown  ${spread(medians)} ms (goal at most ${GOAL_MS})`);
  console.log(median(medians) > GOAL_MS ? "  over goal" : "  goal met (median)");
}
