// Times the invoices screen in the real window with a stored document of 5,000 invoices and
// 1,000 clients: opening the screen from the navigation bar until its list is painted, and a
// real key press in its search until the updated list is painted. Each figure is given twice:
// until the page holds the new content (the script's work) and until the next frame is painted
// (which adds the web view's style, layout and painting). Beside them, the CPU time the web
// process's main thread spends per opening and per key press, which a busy machine moves less
// than the wall-clock figures.
// Run: QT_APP_BINARY=build/host/shell/quorix-telu web/e2e/with-display.sh node web/e2e/invoices-screen.bench.mjs
import { By, Key, until } from "selenium-webdriver";
import {
  PAINTED,
  idleFrames,
  mainThreadCpuMs,
  median,
  summary,
  timeKeyPresses,
  webProcessPid,
} from "./bench/stats.mjs";
import { largeDocument, openWithDocument } from "./documents.mjs";
import { APP_ORIGIN, inPage, launchApp, makeProfile } from "./harness.mjs";

const OPEN_GOAL_MS = 200;
const KEY_GOAL_MS = 50;
const OPENINGS = 15;

async function timeOpenings(driver) {
  return inPage(
    driver,
    `${PAINTED}
     const link = (label) => [...document.querySelectorAll(".app-nav a")].find((a) => a.textContent.trim() === label);
     const hasRows = () => document.querySelector(".dt-row") !== null;
     const shown = [];
     const painted_ = [];
     for (let run = 0; run < arguments[0]; run++) {
       link("Réglages").click();
       await painted();
       await new Promise((resolve) => setTimeout(resolve, 50));
       let shownAt = 0;
       const observer = new MutationObserver(() => { if (!shownAt && hasRows()) shownAt = performance.now(); });
       observer.observe(document.querySelector("main") ?? document.body, { childList: true, subtree: true });
       const start = performance.now();
       link("Factures").click();
       if (hasRows() && !shownAt) shownAt = performance.now();
       while (!hasRows()) await new Promise((resolve) => setTimeout(resolve, 0));
       await painted();
       observer.disconnect();
       shown.push(shownAt - start);
       painted_.push(performance.now() - start);
     }
     return { shown, painted: painted_ };`,
    OPENINGS,
  );
}

async function timeSearchKeys(driver) {
  // Narrowing from all 5,000 invoices to a few, and widening back to all of them.
  const keys = [
    ..."client 04",
    Key.BACK_SPACE,
    Key.BACK_SPACE,
    Key.BACK_SPACE,
    "9",
    ...Array(9).fill(Key.BACK_SPACE),
    ..."fac-2025-1",
    Key.BACK_SPACE,
  ];
  return timeKeyPresses(driver, 'input[type="search"]', ".dt-body", keys);
}

const profile = makeProfile();
const app = await launchApp(profile);
try {
  const { driver } = app;
  await driver.manage().setTimeouts({ script: 300_000 }); // a loaded machine is slow, not wrong
  const webPid = webProcessPid(app.appPid());
  await driver.get(`${APP_ORIGIN}/settings`);
  await openWithDocument(driver, largeDocument(5000, 1000), "/invoices");
  await driver.wait(until.elementLocated(By.xpath('//button[normalize-space()="Toutes (5000)"]')), 60_000);

  let cpuBefore = mainThreadCpuMs(webPid);
  const openings = await timeOpenings(driver);
  const cpuPerOpening = (mainThreadCpuMs(webPid) - cpuBefore) / OPENINGS;
  cpuBefore = mainThreadCpuMs(webPid);
  const keyPresses = await timeSearchKeys(driver);
  const cpuPerKey = (mainThreadCpuMs(webPid) - cpuBefore) / keyPresses.keys;

  const results = {
    document: "5,000 invoices, 1,000 clients",
    goals: { openToPaintedListMs: OPEN_GOAL_MS, searchKeyToPaintedListMs: KEY_GOAL_MS },
    openToListShownMs: summary(openings.shown),
    openToPaintedListMs: summary(openings.painted),
    searchKeyToListShownMs: summary(keyPresses.shown),
    searchKeyToPaintedListMs: summary(keyPresses.painted),
    idleFrameMs: summary(await idleFrames(driver, inPage)),
    webProcessCpuMs: {
      perOpening: Math.round(cpuPerOpening * 10) / 10,
      perKeyPress: Math.round(cpuPerKey * 10) / 10,
      note: "the opening's includes leaving for the settings screen and the 50 ms pause",
    },
  };
  console.log(JSON.stringify(results, null, 2));
  const over = [];
  if (median(openings.painted) > OPEN_GOAL_MS) over.push("opening");
  if (median(keyPresses.painted) > KEY_GOAL_MS) over.push("key press");
  console.log(
    over.length === 0 ? "invoices screen: both goals met (medians)" : `invoices screen: over goal: ${over.join(", ")}`,
  );
} finally {
  await app.stop();
  profile.remove();
}
