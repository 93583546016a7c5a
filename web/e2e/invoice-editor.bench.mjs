// Times the invoice editor in the real window with a stored document of 1,000 invoices and 300
// clients: a real key press in a line's price until the updated preview total is painted, and
// opening a stored invoice for editing until its paper is painted. Each figure is given twice:
// until the page holds the new content (the script's work) and until the next frame is painted
// (which adds the web view's style, layout and painting). Beside them, the CPU time the web
// process's main thread spends per key press and per opening, which a busy machine moves less
// than it moves the elapsed times.
// Run: QT_APP_BINARY=build/host/shell/quorix-telu web/e2e/with-display.sh node web/e2e/invoice-editor.bench.mjs
import { By, Key, until } from "selenium-webdriver";
import { largeDocument, openWithDocument } from "./documents.mjs";
import { inPage, launchApp, makeProfile } from "./harness.mjs";
import {
  PAINTED,
  idleFrames,
  mainThreadCpuMs,
  median,
  summary,
  timeKeyPresses,
  webProcessPid,
} from "./bench/stats.mjs";

const KEY_GOAL_MS = 16;
const OPEN_GOAL_MS = 100;
const OPENINGS = 20;

async function timePriceKeys(driver) {
  const search = await driver.findElement(By.css('input[placeholder="Nom ou telephone du client..."]'));
  await search.sendKeys("Client 0042");
  await driver.findElement(By.css(".client-drop-item")).click();
  await driver.findElement(By.css('[aria-label="Description ligne 1"]')).sendKeys("Pose porte");
  const keys = [
    ..."2*150+40",
    Key.BACK_SPACE,
    Key.BACK_SPACE,
    ..."75",
    Key.BACK_SPACE,
    Key.BACK_SPACE,
    Key.BACK_SPACE,
    ..."1234.5",
  ];
  return timeKeyPresses(driver, '[aria-label="Montant ligne 1"]', 'output[aria-label="Total"]', keys);
}

async function timeOpenings(driver) {
  return inPage(
    driver,
    `${PAINTED}
     const shown = [];
     const painted_ = [];
     for (let run = 0; run < arguments[0]; run++) {
       history.pushState(null, "", "/clients");
       await painted();
       await new Promise((resolve) => setTimeout(resolve, 50));
       const number = "FAC-2025-" + String(run * 37 + 2).padStart(4, "0");
       const isShown = () => document.querySelector(".inv-paper")?.textContent.includes(number);
       let shownAt = 0;
       const observer = new MutationObserver(() => { if (!shownAt && isShown()) shownAt = performance.now(); });
       observer.observe(document.querySelector("main"), { childList: true, subtree: true });
       const start = performance.now();
       history.pushState(null, "", "/invoices/inv-" + (run * 37 + 1) + "/edit");
       while (!isShown()) await new Promise((resolve) => setTimeout(resolve, 0));
       await painted();
       observer.disconnect();
       shown.push(shownAt - start);
       painted_.push(performance.now() - start);
     }
     return { shown, painted: painted_ };`,
    OPENINGS,
  );
}

const profile = makeProfile();
const app = await launchApp(profile);
try {
  const { driver } = app;
  await driver.manage().setTimeouts({ script: 120_000 });
  await openWithDocument(driver, largeDocument(1000, 300), "/");
  await driver.wait(until.elementLocated(By.css(".inv-paper")), 10_000);
  await driver.wait(
    async () =>
      (await inPage(
        driver,
        `return JSON.parse(localStorage.getItem("pelmacori.app.v1") || "{}").invoices?.length ?? 0`,
      )) === 1000,
    20_000,
  );
  const webPid = webProcessPid(app.appPid());
  let cpuBefore = mainThreadCpuMs(webPid);
  const keyPresses = await timePriceKeys(driver);
  const cpuPerKey = (mainThreadCpuMs(webPid) - cpuBefore) / keyPresses.keys;
  cpuBefore = mainThreadCpuMs(webPid);
  const openings = await timeOpenings(driver);
  const cpuPerOpening = (mainThreadCpuMs(webPid) - cpuBefore) / OPENINGS;
  const results = {
    document: "1,000 invoices, 300 clients",
    goals: { priceKeyToPaintedTotalMs: KEY_GOAL_MS, openInvoiceForEditingMs: OPEN_GOAL_MS },
    priceKeyToTotalShownMs: summary(keyPresses.shown),
    priceKeyToPaintedTotalMs: summary(keyPresses.painted),
    openInvoiceToPaperShownMs: summary(openings.shown),
    openInvoiceToPaintedPaperMs: summary(openings.painted),
    idleFrameMs: summary(await idleFrames(driver, inPage)),
    webProcessCpuMs: {
      perKeyPress: Math.round(cpuPerKey * 10) / 10,
      perOpening: Math.round(cpuPerOpening * 10) / 10,
      note: "the key press's includes choosing the client and typing the line; the opening's leaving for the clients screen",
    },
  };
  console.log(JSON.stringify(results, null, 2));
  const over = [];
  if (median(keyPresses.painted) > KEY_GOAL_MS) over.push("key press");
  if (median(openings.painted) > OPEN_GOAL_MS) over.push("opening");
  console.log(
    over.length === 0 ? "invoice editor: both goals met (medians)" : `invoice editor: over goal: ${over.join(", ")}`,
  );
} finally {
  await app.stop();
  profile.remove();
}
