// Figures of the companion page, measured in Debian's Chromium against the real LAN server
// on 127.0.0.1 (QT_LAN_DEV_SERVER names the built lan_dev_server):
//   - the page's size as served at "/" (goal: under 150 KB);
//   - normalising a stored document of 1,000 invoices and 300 clients (goal: under 30 ms);
//   - from a desktop save to the phone's invoice list showing it (goal: under 500 ms).
// Not measured: a real phone's slower CPU and Wi-Fi latency, and the first paint.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { rolldown } from "rolldown";
import { startLanDevServer } from "../../e2e/lan-dev-server.mjs";
import { launchPhone, pairWithPin, waitPaired } from "../../e2e/companion-phone.mjs";
import { sampleDocument } from "./sample-document.js";

const here = dirname(fileURLToPath(import.meta.url));
const srcDir = join(here, "..", "src");
const dir = mkdtempSync(join(tmpdir(), "qt-companion-bench-"));

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const report = (name, value, unit, goal) =>
  console.log(`${name.padEnd(48)} ${value.toFixed(1).padStart(9)} ${unit}   (goal < ${goal} ${unit})`);

// The page's normalisation, bundled as the page's build bundles it (the calculator it shares
// with the desktop is TypeScript), served from an origin that only this browser resolves.
async function normaliseInChromium(phone) {
  const { page } = phone;
  const bundle = await rolldown({ input: join(srcDir, "document.js") });
  const { output } = await bundle.generate({ format: "esm", codeSplitting: false });
  await bundle.close();
  await page.route("http://bench.invalid/**", (route) => {
    const path = new URL(route.request().url()).pathname;
    if (path === "/") return route.fulfill({ contentType: "text/html", body: "<!doctype html><title>bench</title>" });
    return route.fulfill({ contentType: "text/javascript", body: output[0].code });
  });
  await page.goto("http://bench.invalid/");
  const documentText = JSON.stringify(sampleDocument());
  return page.evaluate(async (text) => {
    const { normalizeState } = await import("/document.js");
    const times = [];
    for (let run = 0; run < 26; run += 1) {
      const raw = JSON.parse(text); // each pass gets the fetched value fresh, as a sync does
      const start = performance.now();
      const state = normalizeState(raw);
      times.push(performance.now() - start);
      if (state.invoices.length !== 1000 || state.clients.length !== 300) throw new Error("short document");
    }
    return times;
  }, documentText);
}

async function desktopWriteToList(server, phone) {
  const { page } = phone;
  await page.goto(`${server.url}?code=${server.pairCode}`);
  await pairWithPin(page, server.pin);
  await waitPaired(page);
  await page.click('[data-tab-target="invoices"]');
  const base = sampleDocument({ clients: 20, invoices: 50 });
  const times = [];
  for (let round = 0; round < 15; round += 1) {
    const number = `FAC-2025-${String(9000 + round)}`;
    const next = structuredClone(base);
    next.invoices.unshift({
      ...base.invoices[0],
      id: `inv-live-${round}`,
      invoiceNumber: number,
      issueDate: "2025-12-31",
    });
    const path = join(dir, `live-${round}.json`);
    writeFileSync(path, JSON.stringify(next));
    const shown = page.waitForFunction(
      (wanted) => [...document.querySelectorAll("#invoicesList .card-title")].some((t) => t.textContent === wanted),
      number,
      { polling: "raf", timeout: 20_000 },
    );
    const start = performance.now();
    await server.write(path);
    await shown;
    times.push(performance.now() - start);
    await page.waitForTimeout(300);
  }
  return times;
}

const server = await startLanDevServer({ pin: "4321" });
const phone = await launchPhone();
try {
  const served = await fetch(server.url);
  report("page size as served at /", (await served.arrayBuffer()).byteLength / 1024, "KB", 150);

  const normalise = await normaliseInChromium(phone);
  report("normalise 1,000 invoices / 300 clients (first)", normalise[0], "ms", 30);
  report("normalise 1,000 invoices / 300 clients (median)", median(normalise.slice(1)), "ms", 30);
  // On a machine shared with other work the fastest pass is the closest to the page's own cost.
  report("normalise 1,000 invoices / 300 clients (min)", Math.min(...normalise), "ms", 30);

  const live = await desktopWriteToList(server, phone);
  report("desktop save to phone list (min)", Math.min(...live), "ms", 500);
  report("desktop save to phone list (median)", median(live), "ms", 500);
  report("desktop save to phone list (max)", Math.max(...live), "ms", 500);
} finally {
  await phone.close();
  await server.stop();
  rmSync(dir, { recursive: true, force: true });
}
