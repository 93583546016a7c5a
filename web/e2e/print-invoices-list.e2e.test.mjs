// Printing from the invoices list in the real window: after GTK's print dialog has closed, the
// window still paints its whole page (navigation bar and title), as read from the X display's
// own pixels, and WebDriver's screenshot of the same screen still answers.
//
// WebKit ignores print() in a window driven by WebDriver, so a first window under WebDriver
// measures where things are and takes the screenshot; a second window on the same document,
// started as a user starts it (the print road's test mode presets "Print to File"), is then
// clicked through with xdotool, and its pixels are read back from the display.
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { PNG } from "pngjs";
import { By, until } from "selenium-webdriver";
import {
  acceptPrintDialog,
  endProcessGroup,
  forgetAccessibilityBus,
  grabScreen,
  printDialog,
  windowGeometry,
  windowIdOf,
  xdotool,
} from "./desktop.mjs";
import { appDocument, client, invoice, openWithDocument } from "./documents.mjs";
import { appBinary, appProcessIn, launchApp, makeProfile, screenshotOf, waitFor } from "./harness.mjs";
import { onOwnSessionBus } from "./session-bus.mjs";

const document = appDocument({
  clients: [client("c1", "Atelier Bennani"), client("c2", "Menuiserie Alami")],
  invoices: [invoice("0001", "c1", 1200, 0, "2026-03-01"), invoice("0002", "c2", 800, 200, "2026-03-04")],
});

/** Where the window lies on the screen, once it has its full size (it is first mapped small). */
function windowOrigin(windowId) {
  return waitFor(
    () => {
      const { x, y, width } = windowGeometry(windowId);
      return width >= 1120 ? { x, y } : null;
    },
    30_000,
    "the window's full size",
  );
}

/** The pixels the display shows in a rectangle of the screen. */
function screenPixels(rect, file) {
  grabScreen(rect, file);
  return PNG.sync.read(readFileSync(file));
}

const onScreen = (origin, rect) => ({
  x: origin.x + Math.round(rect.x),
  y: origin.y + Math.round(rect.y),
  width: Math.round(rect.width),
  height: Math.round(rect.height),
});
const centreOf = ({ x, y, width, height }) => [String(Math.round(x + width / 2)), String(Math.round(y + height / 2))];

/** Share of the pixels that differ by more than a few levels in any channel. */
function differingShare(a, b) {
  let differing = 0;
  for (let i = 0; i < a.data.length; i += 4) {
    if ([0, 1, 2].some((c) => Math.abs(a.data[i + c] - b.data[i + c]) > 8)) differing += 1;
  }
  return differing / (a.data.length / 4);
}

/** The part of a picture of the whole page that a rectangle of the page covers. */
function cropOf(png, rect) {
  const { x, y, width, height } = onScreen({ x: 0, y: 0 }, rect);
  const part = new PNG({ width, height });
  PNG.bitblt(png, part, x, y, width, height, 0, 0);
  return part;
}

describe("printing from the invoices list", () => {
  const measureProfile = makeProfile();
  const userProfile = makeProfile({ accessible: true }); // the print dialog's button is read through it
  let places;
  let webDriverShot;

  before(async () => {
    const app = await launchApp(measureProfile);
    try {
      const { driver } = app;
      await openWithDocument(driver, document, "/");
      const rectOf = (selector, text) =>
        driver.executeScript(
          `const [selector, text] = arguments;
           const found = [...document.querySelectorAll(selector)].find((e) => !text || e.textContent.trim() === text);
           const r = found.getBoundingClientRect();
           return { x: r.x, y: r.y, width: r.width, height: r.height };`,
          selector,
          text,
        );
      const invoicesLink = await rectOf(".app-nav-item", "Factures");
      await driver.findElement(By.xpath('//*[contains(@class,"app-nav-item")][normalize-space()="Factures"]')).click();
      await driver.wait(until.elementLocated(By.css(".dt-row")), 10_000);
      places = {
        invoicesLink,
        nav: await rectOf(".app-nav"),
        title: await rectOf(".page-title"),
        printButton: await rectOf('.dt-row button[title="Imprimer"]'),
      };
      // WebDriver's screenshot of the invoices screen answers (the harness keeps an idle page
      // painting while it waits: without compositing, WebKit draws no frame for an idle page).
      webDriverShot = PNG.sync.read(Buffer.from(await screenshotOf(driver), "base64"));
    } finally {
      await app.stop();
      measureProfile.remove();
    }
  });

  after(() => userProfile.remove());

  test("GTK's print dialog closes on a window that still paints its navigation bar and title", async () => {
    assert.ok(webDriverShot.width >= 1120 && webDriverShot.height >= 760, "WebDriver's screenshot answers");

    // The user's window: the same document in its store, started without WebDriver.
    const dataDir = join(userProfile.dataHome, "com.pelmacori.desktop");
    mkdirSync(dataDir, { recursive: true });
    const documentFile = join(userProfile.home, "document.json");
    writeFileSync(documentFile, JSON.stringify(document));
    execFileSync("sqlite3", [
      join(dataDir, "pelmacori.db"),
      "CREATE TABLE app_state_store (id INTEGER PRIMARY KEY CHECK (id = 1), state_json TEXT NOT NULL, updated_at TEXT NOT NULL);" +
        `INSERT INTO app_state_store VALUES (1, CAST(readfile('${documentFile}') AS TEXT), '0');`,
    ]);
    const printed = join(userProfile.home, "printed.pdf");
    const output = [];
    forgetAccessibilityBus();
    // A session bus of its own, and a process group that ends with everything it started.
    const bus = onOwnSessionBus(userProfile.home, [appBinary]);
    const window = spawn(bus.argv[0], bus.argv.slice(1), {
      env: { ...process.env, ...userProfile.env, QUORIX_TELU_PRINT_TO_FILE: printed, ...bus.env },
      stdio: ["ignore", "pipe", "pipe"],
      detached: true,
    });
    window.stdout.on("data", (chunk) => output.push(String(chunk)));
    window.stderr.on("data", (chunk) => output.push(String(chunk)));
    const shots = join(userProfile.home, "shots");
    mkdirSync(shots);
    const neutralSpot = ["700", "880"]; // below the list: hovers nothing that changes the regions
    try {
      const appPid = await waitFor(() => appProcessIn(window.pid), 30_000, "the application's process");
      const origin = await windowOrigin(await windowIdOf(appPid));
      const nav = onScreen(origin, places.nav);
      const title = onScreen(origin, places.title);

      // The regions as WebDriver's screenshot of the same screen shows them. The first clicks may
      // come before the page has loaded: click until the display shows the list's screen.
      const reference = { nav: cropOf(webDriverShot, places.nav), title: cropOf(webDriverShot, places.title) };
      const shows = (picture) =>
        differingShare(picture.nav, reference.nav) < 0.01 && differingShare(picture.title, reference.title) < 0.01;
      const grab = (when) => ({
        nav: screenPixels(nav, join(shots, `nav-${when}.png`)),
        title: screenPixels(title, join(shots, `title-${when}.png`)),
      });
      let last;
      const differences = () =>
        `${(differingShare(last.nav, reference.nav) * 100).toFixed(0)}% of the navigation bar's pixels and ` +
        `${(differingShare(last.title, reference.title) * 100).toFixed(0)}% of the title's`;
      await waitFor(
        async () => {
          xdotool("mousemove", ...centreOf(onScreen(origin, places.invoicesLink)), "click", "1");
          xdotool("mousemove", ...neutralSpot);
          await new Promise((resolve) => setTimeout(resolve, 1000));
          return shows((last = grab("before")));
        },
        60_000,
        "the invoices screen on the display",
      ).catch((error) => assert.fail(`${error.message}: ${differences()} differ from WebDriver's screenshot`));

      xdotool("mousemove", ...centreOf(onScreen(origin, places.printButton)), "click", "1");
      const dialog = await waitFor(printDialog, 60_000, "GTK's print dialog");
      await acceptPrintDialog(dialog, appPid);
      await waitFor(() => existsSync(printed) && statSync(printed).size > 0, 60_000, "the printed file");
      await waitFor(() => !printDialog(), 30_000, "the dialog to close");
      xdotool("mousemove", ...neutralSpot);

      const repainted = await waitFor(() => shows((last = grab("after"))), 15_000, "the repaint").catch(() => false);
      assert.ok(repainted, `after the print ${differences()} differ from the screen before it`);
    } catch (error) {
      error.message += `\n--- window output ---\n${output.join("")}`;
      throw error;
    } finally {
      await endProcessGroup(window);
    }
  });
});
