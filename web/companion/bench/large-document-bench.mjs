// The companion page with a business's whole document, in Debian's Chromium as a phone
// (390x844, the CPU slowed down four times through CDP) against the real LAN server on
// 127.0.0.1 (QT_LAN_DEV_SERVER names the built lan_dev_server). For 3,000 and 10,000 invoices,
// three runs each, min / median / max:
//   - a periodic sync that finds the stored document unchanged: the page's main-thread work
//     (goal: no work, so no more than the measure's own floor, printed first);
//   - a sync that finds a desktop save: main-thread work until the list shows it (goal: at most
//     100 ms);
//   - "Marquer payee" saved: main-thread work until the toast (the PUT of the whole document);
//   - the longest task of each (long-task observer; goal: none over 200 ms);
//   - the elements in the page with "Factures" and with "Clients" shown (goal: ~1,500 at most).
// Main-thread work is CDP's TaskDuration of the page. Usage: node large-document-bench.mjs [3000|10000]
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { startLanDevServer } from "../../e2e/lan-dev-server.mjs";
import { launchPhone, pairWithPin } from "../../e2e/companion-phone.mjs";
import { businessDocument } from "../../e2e/bench/business-document.mjs";

const SIZES = [
  { invoices: 3000, clients: 400 },
  { invoices: 10000, clients: 1000 },
];
const RUNS = 3;
const CPU_SLOWDOWN = 4;
const LONG_WAIT = 300_000;

const dir = mkdtempSync(join(tmpdir(), "qt-companion-large-"));

const figures = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  return [sorted[0], median, sorted.at(-1)].map((value) => value.toFixed(1).padStart(8)).join(" ");
};
const row = (name, goal, values, unit = "ms") =>
  console.log(`  ${name.padEnd(52)} ${figures(values)} ${unit}   (goal ${goal})`);

// Long tasks as the page sees them, and confirmations answered at once (a dialog would hold
// the main thread for as long as the harness takes to answer it).
function pageProbe() {
  window.__longTasks = [];
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries())
      window.__longTasks.push({ start: entry.startTime, duration: entry.duration });
  }).observe({ type: "longtask", buffered: true });
  window.confirm = () => true;
}

async function mainThreadWork(cdp) {
  const { metrics } = await cdp.send("Performance.getMetrics");
  return metrics.find((metric) => metric.name === "TaskDuration").value * 1000;
}

// What the page did between two moments: its main-thread work and its longest task.
async function measured(page, cdp, run) {
  await settled(page);
  const since = await page.evaluate(() => performance.now());
  const before = await mainThreadWork(cdp);
  await run();
  await settled(page);
  const work = (await mainThreadWork(cdp)) - before;
  const longest = await page.evaluate(
    (from) => Math.max(0, ...window.__longTasks.filter((task) => task.start >= from).map((task) => task.duration)),
    since,
  );
  return { work, longest };
}

// The page has nothing left to do: a quiet moment, then an idle callback.
async function settled(page) {
  await page.waitForTimeout(400);
  await page.evaluate(() => new Promise((resolve) => requestIdleCallback(resolve, { timeout: 5000 })));
}

// Resolves once the invoice summary counts `count` invoices: one call that waits in the page
// (a mutation observer), so that the harness adds no polling to what is measured.
const summaryShows = (page, count) =>
  page.evaluate(
    (wanted) =>
      new Promise((resolve) => {
        const summary = document.querySelector("#invoiceSummary");
        const shows = () => summary?.textContent.startsWith(`${wanted} `);
        if (shows()) return resolve(true);
        const observer = new MutationObserver(() => {
          if (!shows()) return;
          observer.disconnect();
          resolve(true);
        });
        observer.observe(summary, { childList: true, characterData: true, subtree: true });
      }),
    count,
  );

const elementCount = (page) => page.evaluate(() => document.getElementsByTagName("*").length);

// Runs a scenario RUNS times and prints its two rows; a page too frozen to finish one is
// reported as such, and the bench goes on.
async function scenario(page, cdp, name, goal, run) {
  const measures = [];
  try {
    for (let index = 0; index < RUNS; index += 1) measures.push(await measured(page, cdp, () => run(index)));
  } catch (error) {
    console.log(`  ${name}: did not finish (${String(error.message).split("\n")[0]})`);
    return;
  }
  row(
    `${name}: main-thread work`,
    goal,
    measures.map((m) => m.work),
  );
  row(
    `${name}: longest task`,
    "<= 200 ms",
    measures.map((m) => m.longest),
  );
}

async function benchSize({ invoices, clients }) {
  const document = businessDocument({ invoices, clients });
  const text = JSON.stringify(document);
  const statePath = join(dir, `state-${invoices}.json`);
  writeFileSync(statePath, text);
  const server = await startLanDevServer({ pin: "4321", state: statePath });
  const phone = await launchPhone();
  const { page } = phone;
  try {
    await page.addInitScript(pageProbe);
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("Performance.enable");
    await cdp.send("Emulation.setCPUThrottlingRate", { rate: CPU_SLOWDOWN });
    page.setDefaultTimeout(LONG_WAIT);
    const megabytes = (Buffer.byteLength(text) / 1e6).toFixed(1);
    console.log(`${invoices} invoices, ${clients} clients (${megabytes} MB)`.padEnd(56), "     min   median      max");

    await page.goto(`${server.url}?code=${server.pairCode}`);
    const load = await measured(page, cdp, async () => {
      await pairWithPin(page, "4321");
      // The form numbers the next invoice once the document is in.
      await page.locator("#invoicePreview", { hasText: `-${invoices + 1}` }).waitFor();
      await page.click('[data-tab-target="invoices"]');
      await summaryShows(page, invoices);
    });
    const loadFigures = `main-thread work ${load.work.toFixed(0)} ms, longest task ${load.longest.toFixed(0)} ms`;
    console.log(`  pairing to the list shown (once): ${loadFigures}`);
    await settled(page);
    const invoicesShown = await elementCount(page);
    await page.click('[data-tab-target="clients"]');
    await settled(page);
    const clientsShown = await elementCount(page);
    await page.click('[data-tab-target="invoices"]');
    console.log(`  elements in the page: ${invoicesShown} with Factures, ${clientsShown} with Clients (goal ~1,500)`);

    // What the measure itself costs the page (its waits, the harness's calls): the floor.
    await scenario(page, cdp, "nothing done (the measure's floor)", "-", async () => {});

    await scenario(page, cdp, "same revision", "the floor", async () => {
      const read = page.waitForResponse((reply) => reply.url().endsWith("/api/lan/state"));
      await page.evaluate(() => window.dispatchEvent(new Event("focus")));
      await (await read).finished();
    });

    let current = document;
    await scenario(page, cdp, "desktop save seen", "<= 100 ms", async (run) => {
      const added = { ...current.invoices[0], id: `inv-desktop-${run}`, invoiceNumber: `FAC-2026-D${run}` };
      added.issueDate = "2026-12-31";
      const invoicesNow = [added, ...current.invoices];
      current = { ...current, invoices: invoicesNow, nextInvoiceNumber: current.nextInvoiceNumber + 1 };
      const path = join(dir, `desktop-${invoices}-${run}.json`);
      writeFileSync(path, JSON.stringify(current));
      await server.write(path);
      await summaryShows(page, invoicesNow.length);
    });

    const outcomes = new Set();
    await scenario(page, cdp, "'Marquer payee' saved", "-", async () => {
      await page.locator('#invoicesList [data-invoice-action="paid"]').first().click();
      const toast = page.locator("#toast", { hasText: /Facture marquee payee\.|Erreur|Document trop volumineux/ });
      await toast.waitFor();
      outcomes.add(await toast.textContent());
    });
    if (outcomes.size) console.log(`  save outcome: ${[...outcomes].join(" | ")}`);
  } finally {
    await phone.close();
    await server.stop();
  }
}

// Sizes to run, by invoice count (default: all): node large-document-bench.mjs 10000
const wanted = process.argv.slice(2).map(Number);

try {
  const load = loadavg().map((value) => value.toFixed(1));
  console.log(`companion with a large document; load average ${load.join(" ")}`);
  for (const size of SIZES) if (!wanted.length || wanted.includes(size.invoices)) await benchSize(size);
} finally {
  rmSync(dir, { recursive: true, force: true });
}
