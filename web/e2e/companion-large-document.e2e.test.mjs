// The companion page with a business's two-year document (400 clients, 3,000 invoices, about
// 3.1 MB) in Debian's Chromium as a phone, against the real LAN server on 127.0.0.1: the lists
// keep the page small and still reach every invoice, and the phone still saves the document.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { businessDocument } from "./bench/business-document.mjs";
import { startLanDevServer } from "./lan-dev-server.mjs";
import { launchPhone, pairWithPin, storedDocument, text } from "./companion-phone.mjs";

const ELEMENT_BOUND = 1500;
const TWO_YEARS = businessDocument({ invoices: 3000, clients: 400 });

const dir = mkdtempSync(join(tmpdir(), "qt-phone-large-"));
const statePath = join(dir, "two-years.json");
before(() => writeFileSync(statePath, JSON.stringify(TWO_YEARS)));
after(() => rmSync(dir, { recursive: true, force: true }));

// A paired phone showing the two-year document.
async function pairedPhone() {
  const server = await startLanDevServer({ pin: "4321", state: statePath });
  const phone = await launchPhone();
  const { page } = phone;
  page.setDefaultTimeout(120_000);
  await page.goto(`${server.url}?code=${server.pairCode}`);
  await pairWithPin(page, "4321");
  // The form numbers the next invoice once the document is in.
  await page.locator("#invoicePreview", { hasText: /-3001$/ }).waitFor();
  await page.click('[data-tab-target="invoices"]');
  await page.locator("#invoiceSummary", { hasText: /^3000 facture\(s\)/ }).waitFor();
  return { server, phone, page };
}

const elementCount = (page) => page.evaluate(() => document.getElementsByTagName("*").length);
const cardTitles = (page) => page.locator("#invoicesList .card-title").allTextContents();

test("the lists keep the page small and reach every invoice, with the keyboard and by search", async () => {
  const { server, phone, page } = await pairedPhone();
  try {
    // The invoice the list shows last: the oldest (the page orders by issue date, newest first).
    const oldest = [...TWO_YEARS.invoices].sort((a, b) => b.issueDate.localeCompare(a.issueDate)).at(-1);
    assert.equal((await cardTitles(page)).length, 20);
    assert.ok((await elementCount(page)) <= ELEMENT_BOUND, `${await elementCount(page)} elements`);

    // Keyboard alone: from the search field to "Suivant", then Enter to the last page.
    await page.focus("#invoiceSearchInput");
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement?.id), "invoicesNextBtn");
    for (let turn = 1; turn < 150; turn += 1) await page.keyboard.press("Enter");
    assert.equal(await text(page, "#invoicesPageText"), "2981-3000 sur 3000");
    assert.equal((await cardTitles(page)).at(-1), oldest.invoiceNumber);
    assert.equal(await page.evaluate(() => document.activeElement?.id), "invoicesPrevBtn");
    assert.ok((await elementCount(page)) <= ELEMENT_BOUND);

    // The mouse, back one page; the search finds the oldest from any page.
    await page.click("#invoicesPrevBtn");
    assert.equal(await text(page, "#invoicesPageText"), "2961-2980 sur 3000");
    await page.fill("#invoiceSearchInput", oldest.invoiceNumber);
    assert.deepEqual(await cardTitles(page), [oldest.invoiceNumber]);

    await page.click('[data-tab-target="clients"]');
    assert.equal(await text(page, "#clientsPageText"), "1-30 sur 400");
    await page.click("#clientsNextBtn");
    assert.equal(await text(page, "#clientsPageText"), "31-60 sur 400");
    assert.ok((await elementCount(page)) <= ELEMENT_BOUND);
    assert.deepEqual(phone.errors, []);
  } finally {
    await phone.close();
    await server.stop();
  }
});

test("the phone saves the two-year document", async () => {
  const { server, phone, page } = await pairedPhone();
  try {
    const card = page.locator("#invoicesList article", { has: page.locator('[data-invoice-action="paid"]') }).first();
    const number = await card.locator(".card-title").textContent();
    await card.locator('[data-invoice-action="paid"]').click();
    await page.locator("#toast", { hasText: "Facture marquee payee." }).waitFor();
    const stored = await storedDocument(page, server.url);
    assert.equal(stored.invoices.length, 3000);
    const paid = stored.invoices.find((invoice) => invoice.invoiceNumber === number);
    assert.deepEqual([paid.remainingAmount, paid.paymentStatus], [0, "paid"]);
    assert.deepEqual(phone.errors, []);
  } finally {
    await phone.close();
    await server.stop();
  }
});
