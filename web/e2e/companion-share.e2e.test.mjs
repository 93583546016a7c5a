// Sharing and printing an invoice in Debian's Chromium, as a phone, against the real LAN
// server on 127.0.0.1: the downloaded PDF read back by qpdf and poppler, and the print window.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { startLanDevServer } from "./lan-dev-server.mjs";
import { launchPhone, pairWithPin, text, waitPaired } from "./companion-phone.mjs";

const dir = mkdtempSync(join(tmpdir(), "qt-share-test-"));
after(() => rmSync(dir, { recursive: true, force: true }));

const INVOICE = {
  id: "inv-1",
  invoiceNumber: "FAC/2024 0001",
  clientId: "client-1",
  issueDate: "2024-03-01",
  dueDate: "2024-03-31",
  notes: "Paiement à réception (merci) \\ <b>",
  lineItems: [
    { id: "line-1", description: "Pose carrelage", priceExpression: "80", price: 80, qty: 12, unit: "m2" },
    { id: "line-2", description: "Plinthes <b>bois</b> é", priceExpression: "15.5", price: 15.5, qty: 4 },
  ],
  payments: [],
  invoiceImages: [],
  totalHT: 1022,
  tvaAmount: 0,
  total: 1022,
  paidAmount: 22,
  remainingAmount: 1000,
  paymentStatus: "partial",
  isSeen: true,
  createdAt: "2024-03-01T09:00:00.000Z",
  updatedAt: "2024-03-01T09:00:00.000Z",
};
const DOCUMENT = {
  version: 1,
  settings: { businessName: "Atelier Nour", invoicePrefix: "FAC" },
  clients: [
    {
      id: "client-1",
      fullName: "Omar Tazi",
      phone: "06 12 34 56 78",
      city: "Fès",
      address: "",
      createdAt: "2024-01-01T00:00:00.000Z",
    },
  ],
  services: [],
  invoices: [INVOICE],
  nextInvoiceNumber: 2,
};

// One server with the document and one phone paired with it, on the invoices tab.
let server;
let phone;
let page;
before(async () => {
  const statePath = join(dir, "document.json");
  writeFileSync(statePath, JSON.stringify(DOCUMENT));
  server = await startLanDevServer({ pin: "4321", state: statePath });
  phone = await launchPhone();
  page = phone.page;
  await page.goto(`${server.url}?code=${server.pairCode}`);
  await pairWithPin(page, "4321");
  await waitPaired(page);
  await page.click('[data-tab-target="invoices"]');
  // Printing is counted rather than shown: headless Chromium has no dialogue to open.
  await page.context().addInitScript(() => {
    window.print = () => {
      window.printCalls = (window.printCalls || 0) + 1;
    };
  });
});
after(async () => {
  await phone?.close();
  await server?.stop();
});

const toastText = () => text(page, "#toast");

test("Partager fichier downloads a one-page PDF of the invoice that qpdf and poppler accept", async () => {
  const downloading = page.waitForEvent("download");
  await page.click('[data-invoice-action="share"][data-invoice-id="inv-1"]');
  const download = await downloading;
  assert.equal(download.suggestedFilename(), "FAC-2024-0001.pdf");
  const path = join(dir, "downloaded.pdf");
  await download.saveAs(path);
  // Over http://127.0.0.1 Chromium on Linux offers no share sheet: the fall-back ran.
  await page.locator("#toast", { hasText: "PDF telecharge" }).waitFor();
  assert.match(await toastText(), /^PDF telecharge(, message copie\.|\. Partagez-le depuis votre telephone\.)$/);

  const bytes = readFileSync(path);
  assert.ok(bytes.every((byte) => byte === 0x0a || (byte >= 0x20 && byte <= 0x7e)));
  assert.match(execFileSync("qpdf", ["--check", path], { encoding: "utf8" }), /No syntax or stream encoding errors/);
  const info = execFileSync("pdfinfo", [path], { encoding: "utf8" });
  assert.match(info, /^Pages:\s+1$/m);
  assert.match(info, /^PDF version:\s+1\.4$/m);
  assert.match(info, /^Page size:\s+595 x 842 pts \(A4\)$/m);
  const words = execFileSync("pdftotext", ["-layout", path, "-"], { encoding: "utf8" });
  for (const expected of [
    "Atelier Nour",
    "FAC/2024 0001",
    "Omar Tazi",
    "Tel: 06 12 34 56 78 Ville: Fes",
    "Statut: Partielle",
    "Pose carrelage",
    "960.00 MAD",
    "Plinthes <b>bois</b> e",
    "62.00 MAD",
    "1,022.00 MAD",
    "22.00 MAD / 1,000.00 MAD",
    "Paiement a reception (merci) \\ <b>",
  ]) {
    assert.ok(words.includes(expected), `${expected} in\n${words}`);
  }
  assert.deepEqual(phone.errors, []);
});

test("Imprimer writes the print page into a new window without a way back", async () => {
  const opening = page.waitForEvent("popup");
  await page.click('[data-invoice-action="print"][data-invoice-id="inv-1"]');
  const popup = await opening;
  await popup.waitForLoadState("load");
  assert.equal(await toastText(), "Apercu impression ouvert.");
  assert.equal(await popup.title(), "Facture FAC/2024 0001");
  assert.equal(await popup.evaluate(() => window.opener), null);
  await popup.waitForFunction(() => window.printCalls === 1);
  assert.equal(await text(popup, "h1"), "FAC/2024 0001");
  assert.equal(await text(popup, "p.muted"), "Atelier Nour");
  const rows = await popup.$$eval("tbody tr", (trs) => trs.map((tr) => [...tr.cells].map((td) => td.textContent)));
  assert.deepEqual(
    rows.map((row) => row.slice(0, 3)),
    [
      ["1", "Pose carrelage", "12"],
      ["2", "Plinthes <b>bois</b> é", "4"],
    ],
  );
  assert.equal(await popup.locator("b").count(), 0);
  assert.equal(await text(popup, "section p"), "Paiement à réception (merci) \\ <b>");
  assert.deepEqual(phone.errors, []);
});

test("WhatsApp without a share sheet: the number asked, the PDF downloaded, the chat address built", async () => {
  // The chat address is recorded instead of opened: the tests reach nothing beyond 127.0.0.1.
  await page.evaluate(() => {
    const open = window.open.bind(window);
    window.chatOpens = [];
    window.open = (url, target, features) => {
      if (!String(url).startsWith("https://wa.me/")) return open(url, target, features);
      window.chatOpens.push([url, target, features]);
      return null;
    };
  });
  phone.promptAnswers.push("+212 6 99 88 77 66");
  const downloading = page.waitForEvent("download");
  await page.click('[data-invoice-action="whatsapp"][data-invoice-id="inv-1"]');
  assert.equal((await downloading).suggestedFilename(), "FAC-2024-0001.pdf");
  await page.locator("#toast", { hasText: "WhatsApp ouvert. PDF telecharge pour piece jointe." }).waitFor();
  assert.deepEqual(phone.dialogs.at(-1), {
    type: "prompt",
    message: "Numero WhatsApp destinataire",
    defaultValue: "06 12 34 56 78",
  });
  const [[address, target, features]] = await page.evaluate(() => window.chatOpens);
  assert.deepEqual([target, features], ["_blank", "noopener,noreferrer"]);
  const chat = new URL(address);
  assert.equal(`${chat.origin}${chat.pathname}`, "https://wa.me/212699887766");
  const message = chat.searchParams.get("text").split("\n");
  assert.deepEqual(message.slice(0, 3), ["Bonjour Omar Tazi,", "", "Veuillez trouver votre facture FAC/2024 0001."]);
  assert.match(message[3], /^Total: 1\D?022,00\sMAD$/); // the grouping mark is the locale data's
  assert.deepEqual(message.slice(5), ["Date: 01/03/2024", "", "Merci,", "Atelier Nour"]);
  assert.deepEqual(phone.errors, []);
});
