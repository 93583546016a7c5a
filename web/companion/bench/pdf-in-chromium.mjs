// Times the companion's PDF writer where it runs: in Debian's Chromium, on a 13-line invoice
// (the most the page shows in full). Measures buildInvoicePdfBytes alone, from the invoice to
// the bytes; the share sheet, the download and the payload's texts are left out.
// Usage: node pdf-in-chromium.mjs   (goal: under 2 ms per PDF)
import { createServer } from "node:http";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { rolldown } from "rolldown";
import { launchChromium } from "../../e2e/chromium.mjs";

const sourceDir = join(dirname(fileURLToPath(import.meta.url)), "..", "src");
const BATCHES = 40;
const RUNS_PER_BATCH = 50;

// The writer as one module, as the page's build bundles it (it shares the desktop's TypeScript
// price rules, which a browser cannot load as they stand).
const bundle = await rolldown({ input: join(sourceDir, "pdf.js") });
const pdfModule = (await bundle.generate({ format: "esm" })).output[0].code;
await bundle.close();

const server = createServer((request, response) => {
  const path = new URL(request.url, "http://127.0.0.1").pathname;
  if (path === "/") {
    response.writeHead(200, { "content-type": "text/html" });
    response.end('<!doctype html><script type="module">import * as pdf from "/pdf.js"; window.pdf = pdf;</script>');
  } else if (path === "/pdf.js") {
    response.writeHead(200, { "content-type": "text/javascript" }).end(pdfModule);
  } else {
    response.writeHead(404).end();
  }
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));

const browser = await launchChromium();
try {
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForFunction(() => window.pdf);
  const result = await page.evaluate(
    ({ batches, runs }) => {
      const invoice = {
        id: "inv-bench",
        invoiceNumber: "FAC-2026-0042",
        clientId: "cli-1",
        issueDate: "2026-03-01",
        dueDate: "2026-03-31",
        notes: "Paiement a reception. Merci de mentionner le numero de facture. ".repeat(3),
        lineItems: Array.from({ length: 13 }, (_, i) => ({
          id: `line-${i}`,
          description: `Peinture façade étage ${i + 1} (murs et plafonds)`,
          priceExpression: String(150.5 * (i + 1)),
          price: 150.5 * (i + 1),
          qty: (i % 3) + 1,
          unit: "m2",
          note: "",
        })),
        totalHT: 12345.5,
        total: 14814.6,
        paidAmount: 4814.6,
        remainingAmount: 10000,
        paymentStatus: "partial",
      };
      const client = { id: "cli-1", fullName: "Amal Bennani", phone: "0612345678", city: "Fès" };
      const build = () => window.pdf.buildInvoicePdfBytes(invoice, client.fullName, "Atelier Nour", client);
      let t = performance.now();
      const bytes = build();
      const first = performance.now() - t;
      for (let i = 0; i < 200; i += 1) build();
      const perRun = [];
      for (let b = 0; b < batches; b += 1) {
        t = performance.now();
        for (let i = 0; i < runs; i += 1) build();
        perRun.push((performance.now() - t) / runs);
      }
      perRun.sort((a, b) => a - b);
      return {
        size: bytes.length,
        first,
        min: perRun[0],
        median: perRun[perRun.length >> 1],
        max: perRun[perRun.length - 1],
      };
    },
    { batches: BATCHES, runs: RUNS_PER_BATCH },
  );
  const ms = (value) => `${value.toFixed(3)} ms`;
  console.log(`companion PDF, 13-line invoice (${result.size} bytes), Chromium ${browser.version()}`);
  console.log(`  first call (cold): ${ms(result.first)}`);
  console.log(
    `  per PDF over ${BATCHES} batches of ${RUNS_PER_BATCH}: min ${ms(result.min)}, median ${ms(result.median)}, max ${ms(result.max)}  (goal < 2 ms)`,
  );
} finally {
  await browser.close();
  server.close();
}
