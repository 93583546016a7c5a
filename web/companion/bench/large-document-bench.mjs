// The companion page with a business's whole document, in Debian's Chromium as a phone
// (390x844, the CPU slowed down four times through CDP) against the real LAN server on
// 127.0.0.1 (QT_LAN_DEV_SERVER names the built lan_dev_server). For 3,000 and 10,000 invoices,
// three runs each, min / median / max:
//   - a periodic sync that finds the stored document unchanged: the page's main-thread work
//     (goal: none worth the name, no document read);
//   - a sync that finds a desktop save: main-thread work until the list shows it (goal: at most
//     100 ms);
//   - "Marquer payee" saved: main-thread work until the toast (the PUT of the whole document);
//   - the longest task of each (long-task observer; goal: none over 200 ms);
//   - the elements in the page with "Factures" and with "Clients" shown (goal: ~1,500 at most).
// Main-thread work is CDP's TaskDuration of the page. Usage: node large-document-bench.mjs
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { startLanDevServer } from "../../e2e/lan-dev-server.mjs";
import { launchPhone, pairWithPin } from "../../e2e/companion-phone.mjs";
import { businessDocument } from "../../e2e/business-document.mjs";

const SIZES = [
  { invoices: 3000, clients: 400 },
  { invoices: 10000, clients: 1000 },
];
const RUNS = 3;
const CPU_SLOWDOWN = 4;
const LONG_WAIT = 300_000;

const dir = mkdtempSync(join(tmpdir(), "qt-companion-large-"));

const sorted = (values) => [...values].sort((a, b) => a - b);
const figures = (values) => {
  const [min, , max] = [sorted(values)[0], 0, sorted(values).at(-1)];
  return `${min.toFixed(1).padStart(8)} ${sorted(values)[Math.floor(values.length / 2)].toFixed(1).padStart(8)} ${max.toFixed(1).padStart(8)}`;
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

const summaryShows = (page, count) =>
  page.waitForFunction(
    (wanted) => document.querySelector("#invoiceSummary")?.textContent.startsWith(`${wanted} `),
    count,
    {
      polling: 500,
      timeout: LONG_WAIT,
    },
  );

const elementCount = (page) => page.evaluate(() => document.getElementsByTagName("*").length);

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

    await page.goto(`${server.url}?code=${server.pairCode}`);
    const load = await measured(page, cdp, async () => {
      await pairWithPin(page, "4321");
      await summaryShows(page, invoices);
    });
    await page.click('[data-tab-target="invoices"]');
    await settled(page);
    const invoicesShown = await elementCount(page);
    await page.click('[data-tab-target="clients"]');
    await settled(page);
    const clientsShown = await elementCount(page);
    await page.click('[data-tab-target="invoices"]');

    const unchanged = [];
    for (let run = 0; run < RUNS; run += 1) {
      unchanged.push(
        await measured(page, cdp, async () => {
          const read = page.waitForResponse((reply) => reply.url().endsWith("/api/lan/state"));
          await page.evaluate(() => window.dispatchEvent(new Event("focus")));
          await (await read).finished();
        }),
      );
    }

    const changed = [];
    let current = document;
    for (let run = 0; run < RUNS; run += 1) {
      const added = { ...current.invoices[0], id: `inv-desktop-${run}`, invoiceNumber: `FAC-2026-D${run}` };
      added.issueDate = "2026-12-31";
      current = {
        ...current,
        invoices: [added, ...current.invoices],
        nextInvoiceNumber: current.nextInvoiceNumber + 1,
      };
      const path = join(dir, `desktop-${invoices}-${run}.json`);
      writeFileSync(path, JSON.stringify(current));
      changed.push(
        await measured(page, cdp, async () => {
          await server.write(path);
          await summaryShows(page, current.invoices.length);
        }),
      );
    }

    const saves = [];
    const outcomes = new Set();
    for (let run = 0; run < RUNS; run += 1) {
      saves.push(
        await measured(page, cdp, async () => {
          await page.locator('#invoicesList [data-invoice-action="paid"]').first().click();
          const toast = page.locator("#toast", { hasText: /Facture marquee payee\.|Erreur|Document trop volumineux/ });
          await toast.waitFor();
          outcomes.add(await toast.textContent());
        }),
      );
    }

    const megabytes = (Buffer.byteLength(text) / 1e6).toFixed(1);
    console.log(`${invoices} invoices, ${clients} clients (${megabytes} MB)`.padEnd(56), "     min   median      max");
    row(
      "same revision: main-thread work",
      "no work",
      unchanged.map((m) => m.work),
    );
    row(
      "same revision: longest task",
      "<= 200 ms",
      unchanged.map((m) => m.longest),
    );
    row(
      "desktop save seen: main-thread work",
      "<= 100 ms",
      changed.map((m) => m.work),
    );
    row(
      "desktop save seen: longest task",
      "<= 200 ms",
      changed.map((m) => m.longest),
    );
    row(
      "'Marquer payee' saved: main-thread work",
      "-",
      saves.map((m) => m.work),
    );
    row(
      "'Marquer payee' saved: longest task",
      "<= 200 ms",
      saves.map((m) => m.longest),
    );
    console.log(`  save outcome: ${[...outcomes].join(" | ")}`);
    console.log(
      `  pairing to the list shown: main-thread work ${load.work.toFixed(0)} ms, longest task ${load.longest.toFixed(0)} ms`,
    );
    console.log(
      `  elements in the page: ${invoicesShown} with Factures, ${clientsShown} with Clients (goal <= ~1,500)`,
    );
  } finally {
    await phone.close();
    await server.stop();
  }
}

try {
  console.log(
    `companion with a large document; load average ${loadavg()
      .map((v) => v.toFixed(1))
      .join(" ")}`,
  );
  for (const size of SIZES) await benchSize(size);
} finally {
  rmSync(dir, { recursive: true, force: true });
}
