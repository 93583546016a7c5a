// Typing an invoice in the real window while the editor saves it by itself, on the heavy business
// (10,000 invoices of 1 to 40 long lines, about 28 MB) and the business at 3,000 and 10,000
// invoices: a client chosen, then eight lines typed at about 70 ms a key, with the pause of a
// second after each line in which the autosave runs, and the next line typed while that save is
// written. A 5 ms timer in the page notes every stretch in which it could not run: the longest
// is the page's longest task (a frame's style, layout and painting included). Beside it, from
// each key-down to the frame painted after its input (how far the screen lags behind the keys),
// and the check that the host holds every line typed. The anchor, run by run in the same minutes:
// the same typing on a business of 30 invoices and 20 clients, the page's own floor.
// Run: QT_APP_BINARY=build/host/shell/quorix-telu web/e2e/with-display.sh node web/e2e/speed/typing-autosave.mjs [heavy,3000,10000]
import { loadavg } from "node:os";
import { By, until } from "selenium-webdriver";
import { businessDocument, describeDocument, heavyBusinessDocument } from "../bench/business-document.mjs";
import { PAINTED, median, spread } from "../bench/stats.mjs";
import { storeBeforeStart } from "../documents.mjs";
import { addLineByKeys, inPage, launchApp, makeProfile, waitFor } from "../harness.mjs";

const SIZES = (process.argv[2] ?? "heavy,3000,10000").split(",");
const RUNS = 3;
const KEY_MS = 70;
const PAUSE_MS = 1000; // after each line: longer than the autosave's 900 ms
const LONGEST_TASK_GOAL_MS = 50;
const LINES = Array.from({ length: 8 }, (_, i) => ({
  description: `Pose carrelage mural ${i + 1} salle d'eau`,
  amount: String(120 * (i + 1) + 35),
}));

const documentFor = (size) =>
  size === "heavy" ? heavyBusinessDocument() : businessDocument({ invoices: Number(size) });

// In the page: a timer every 5 ms notes each stretch it could not run, and each key's lag from
// its key-down to the frame painted after its input.
const PROBE = `
  ${PAINTED}
  const probe = { stalls: [], lags: [], running: true };
  window.__typingProbe = probe;
  let last = performance.now();
  const tick = () => {
    const now = performance.now();
    probe.stalls.push(now - last - 5);
    last = now;
    if (probe.running) setTimeout(tick, 5);
  };
  setTimeout(tick, 5);
  let keyAt = 0;
  document.addEventListener("keydown", () => { keyAt = performance.now(); }, true);
  document.addEventListener("input", () => {
    const start = keyAt;
    painted().then(() => probe.lags.push(performance.now() - start));
  }, true);`;

async function typeSlowly(driver, element, text) {
  for (const key of text) {
    const start = Date.now();
    await element.sendKeys(key);
    const left = KEY_MS - (Date.now() - start);
    if (left > 0) await driver.sleep(left);
  }
}

async function typeInvoice(driver) {
  const search = await driver.findElement(By.css('input[placeholder="Nom ou telephone du client..."]'));
  await typeSlowly(driver, search, "Bennani");
  await driver.wait(until.elementLocated(By.css(".client-drop-item")), 30_000).click();
  for (const [i, line] of LINES.entries()) {
    if (i > 0) await addLineByKeys(driver);
    const description = await driver.wait(
      until.elementLocated(By.css(`[aria-label="Description ligne ${i + 1}"]`)),
      30_000,
    );
    await typeSlowly(driver, description, line.description);
    await typeSlowly(driver, await driver.findElement(By.css(`[aria-label="Montant ligne ${i + 1}"]`)), line.amount);
    await driver.sleep(PAUSE_MS);
  }
}

// The lines of the stored invoice that holds the first typed line, read in the page (the text
// of many MB never goes through WebDriver).
const STORED_LINES = `
  const reply = await __QUORIX_SHELL__.invoke("read_persisted_app_state");
  const invoice = JSON.parse(reply.text).invoices.find((candidate) =>
    candidate.lineItems.some((line) => line.description === arguments[0]));
  return invoice ? invoice.lineItems.map((line) => line.description + " " + line.priceExpression) : [];`;

async function oneRun(text) {
  const profile = makeProfile();
  storeBeforeStart(profile, text);
  const app = await launchApp(profile);
  try {
    const { driver } = app;
    await driver.manage().setTimeouts({ script: 300_000 }); // a loaded machine is slow, not wrong
    await driver.wait(until.elementLocated(By.css(".inv-paper")), 60_000);
    // The start's own work (loading, the first write) is not what is measured: the document
    // shown, then a quiet moment.
    await waitFor(
      () => inPage(driver, `return performance.getEntriesByName("quorix-telu:document-shown").length > 0;`),
      120_000,
      "the document shown",
    );
    await inPage(driver, `await new Promise((resolve) => setTimeout(resolve, 3000));`);
    await inPage(driver, PROBE);
    await typeInvoice(driver);
    // Until the last line's save is written: the indicator says so only once the host holds it.
    await driver.wait(
      async () =>
        (await driver.findElements(By.xpath('//*[starts-with(normalize-space(), "✓ Enregistré")]'))).length > 0,
      120_000,
    );
    const { stalls, lags } = await inPage(driver, `window.__typingProbe.running = false; return window.__typingProbe;`);
    const expected = LINES.map((line) => `${line.description} ${line.amount}`);
    const stored = await waitFor(
      async () => {
        const lines = await inPage(driver, STORED_LINES, LINES[0].description);
        return JSON.stringify(lines) === JSON.stringify(expected) ? lines : null;
      },
      120_000,
      "the host to hold every typed line",
    );
    return {
      longestTask: Math.max(...stalls),
      over: stalls.filter((stall) => stall > LONGEST_TASK_GOAL_MS).length,
      lagMedian: median(lags),
      lagMax: Math.max(...lags),
      lines: stored.length,
    };
  } finally {
    await app.stop();
    profile.remove();
  }
}

const anchorDocument = businessDocument({ invoices: 30, clients: 20 });
const anchorText = JSON.stringify(anchorDocument);
for (const size of SIZES) {
  const document = documentFor(size);
  const text = JSON.stringify(document);
  const runs = [];
  const anchors = [];
  const loads = [];
  for (let run = 0; run < RUNS; run++) {
    loads.push(loadavg()[0]);
    runs.push(await oneRun(text));
    anchors.push(await oneRun(anchorText));
  }
  const ratio = median(runs.map((r) => r.longestTask)) / median(anchors.map((r) => r.longestTask));
  console.log(`typing an 8-line invoice at ${KEY_MS} ms a key while it autosaves, ${describeDocument(document)}`);
  console.log(`  ${RUNS} runs, each a fresh window, alternating with the anchor; load ${spread(loads, 1)}`);
  console.log(
    `  the page's longest task (ms):           ${spread(runs.map((r) => r.longestTask))} (goal at most ${LONGEST_TASK_GOAL_MS}); over it: ${runs.map((r) => r.over).join(", ")}`,
  );
  console.log(
    `  anchor, ${describeDocument(anchorDocument)}: ${spread(anchors.map((r) => r.longestTask))}; ratio of medians ${ratio.toFixed(2)}`,
  );
  console.log(`  key-down to the painted frame, median:  ${spread(runs.map((r) => r.lagMedian))} ms`);
  console.log(`  key-down to the painted frame, longest: ${spread(runs.map((r) => r.lagMax))} ms`);
  console.log(`    anchor:                              ${spread(anchors.map((r) => r.lagMax))} ms`);
  console.log(`  lines the host holds: ${runs.map((r) => r.lines).join(", ")} of ${LINES.length}`);
}
