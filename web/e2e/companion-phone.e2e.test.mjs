// The companion page in Debian's Chromium, as a phone, against the real LAN server on
// 127.0.0.1: pairing, invoices and clients, live updates, sessions and a hostile document.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, test } from "node:test";
import { startLanDevServer } from "./lan-dev-server.mjs";
import { launchPhone, pairWithPin, storedDocument, text, waitPaired } from "./companion-phone.mjs";

const dir = mkdtempSync(join(tmpdir(), "qt-phone-test-"));
after(() => rmSync(dir, { recursive: true, force: true }));

let fileCount = 0;
function documentFile(document) {
  fileCount += 1;
  const path = join(dir, `document-${fileCount}.json`);
  writeFileSync(path, JSON.stringify(document));
  return path;
}

const SAMPLE = {
  version: 1,
  settings: { businessName: "Atelier Nour", invoicePrefix: "FAC" },
  clients: [
    {
      id: "client-1",
      fullName: "Omar Tazi",
      phone: "06 12 34 56 78",
      city: "Fes",
      address: "Fes",
      createdAt: "2024-01-01T00:00:00.000Z",
    },
  ],
  services: [
    {
      id: "srv-1",
      name: "Pose carrelage",
      defaultPrice: 80,
      defaultQty: 1,
      defaultUnit: "m2",
      createdAt: "2024-01-01T00:00:00.000Z",
    },
  ],
  invoices: [
    {
      id: "inv-1",
      invoiceNumber: "FAC-2024-0001",
      clientId: "client-1",
      issueDate: "2024-03-01",
      lineItems: [
        { id: "line-1", description: "Pose carrelage", priceExpression: "2*40", price: 80, qty: 12, unit: "m2" },
      ],
      payments: [],
      invoiceImages: [],
      totalHT: 960,
      tvaAmount: 0,
      total: 960,
      paidAmount: 0,
      remainingAmount: 960,
      paymentStatus: "unpaid",
      isSeen: true,
      createdAt: "2024-03-01T09:00:00.000Z",
      updatedAt: "2024-03-01T09:00:00.000Z",
    },
  ],
  nextInvoiceNumber: 2,
};

// A server with the sample document and a phone opened at the QR code's address.
async function serverAndPhone(document = SAMPLE, phoneOptions = {}) {
  const server = await startLanDevServer({ pin: "4321", state: documentFile(document) });
  const phone = await launchPhone(phoneOptions);
  await phone.page.goto(`${server.url}?code=${server.pairCode}`);
  return { server, phone, page: phone.page };
}

test("pairs with the code from the address after a wrong PIN", async () => {
  const { server, phone, page } = await serverAndPhone();
  try {
    await page.locator("#pairOverlay").waitFor({ state: "visible" });
    assert.equal(await page.inputValue("#pairCodeInput"), server.pairCode);
    assert.equal(await text(page, "#pairStatusText"), "Appairez ce telephone pour continuer.");
    assert.equal(await text(page, "#connectionText"), "Desktop detecte - appairage requis");

    await pairWithPin(page, "9999");
    await page.locator("#pairStatusText", { hasText: "Echec appairage." }).waitFor();
    assert.equal(await page.inputValue("#pairPinInput"), "9999");

    await pairWithPin(page, "4321");
    await waitPaired(page);
    assert.equal(await text(page, "#toast"), "Telephone connecte.");
    assert.equal(await text(page, "#invoicePreview"), `FAC-${new Date().getUTCFullYear()}-0002`);
    assert.equal(await page.inputValue("#businessNameInput"), "Atelier Nour");
    assert.match(await text(page, "#syncText"), /^Synchronise a \d\d:\d\d$/);

    // The navigation bar is fixed at the bottom on a phone, and stands under the sheet from 900 px.
    const navPosition = () => page.evaluate(() => getComputedStyle(document.querySelector(".bottom-nav")).position);
    await page.setViewportSize({ width: 899, height: 844 });
    assert.equal(await navPosition(), "fixed");
    await page.setViewportSize({ width: 900, height: 844 });
    assert.equal(await navPosition(), "static");
    assert.deepEqual(phone.errors, []);
  } finally {
    await phone.close();
    await server.stop();
  }
});

test("creates an invoice for a new client, marks it paid, duplicates and deletes one", async () => {
  const { server, phone, page } = await serverAndPhone();
  try {
    await pairWithPin(page, "4321");
    await waitPaired(page);

    await page.fill("#clientNameInput", "Nadia Benali");
    await page.fill("#clientPhoneInput", "0661 22 33 44");
    await page.fill("#clientCityInput", "Rabat");
    await page.fill('[data-field="description"]', "pose carrelage");
    // The catalogue's price came in; the quantity is typed.
    assert.equal(await page.inputValue('[data-field="amount"]'), "80");
    await page.fill('[data-field="qty"]', "3");
    await page.click("#addLineBtn");
    await page.locator('[data-field="description"]').nth(1).fill("Joints");
    await page.locator('[data-field="amount"]').nth(1).fill("1 500,50");
    await page.click("#createInvoiceBtn");
    await page.locator("#toast", { hasText: "enregistree" }).waitFor();
    await server.waitForEvent();

    let stored = await storedDocument(page, server.url);
    const created = stored.invoices.find((invoice) => invoice.id !== "inv-1");
    const client = stored.clients.find((entry) => entry.id === created.clientId);
    assert.deepEqual(
      { fullName: client.fullName, phone: client.phone, city: client.city },
      { fullName: "Nadia Benali", phone: "0661 22 33 44", city: "Rabat" },
    );
    assert.match(created.invoiceNumber, /^FAC-\d{4}-0002$/);
    assert.equal(created.total, 1740.5);
    assert.equal(stored.nextInvoiceNumber, 3);
    assert.deepEqual(stored.services.map((service) => service.name).sort(), ["Joints", "Pose carrelage"]);
    assert.equal(await text(page, "#afterSaveLabel"), `Derniere facture: ${created.invoiceNumber}`);
    assert.equal(await page.inputValue("#clientNameInput"), "Nadia Benali");

    await page.click('[data-tab-target="invoices"]');
    const card = page.locator("#invoicesList article", { hasText: created.invoiceNumber });
    await card.locator('[data-invoice-action="paid"]').click();
    await page.locator("#toast", { hasText: "Facture marquee payee." }).waitFor();
    await card.locator(".badge.paid").waitFor();
    stored = await storedDocument(page, server.url);
    const paid = stored.invoices.find((invoice) => invoice.id === created.id);
    assert.equal(paid.remainingAmount, 0);
    assert.equal(paid.payments[0].amount, 1740.5);
    assert.equal(paid.payments[0].method, "cash");
    assert.ok(phone.dialogs.some((dialog) => dialog.message === `Marquer ${created.invoiceNumber} comme payee ?`));

    // Duplicating the desktop's invoice keeps its expression, read as the price it stood for.
    await page
      .locator("#invoicesList article", { hasText: "FAC-2024-0001" })
      .locator('[data-invoice-action="duplicate"]')
      .click();
    await page.locator("#panel-new").waitFor({ state: "visible" });
    assert.equal(await page.inputValue("#clientNameInput"), "Omar Tazi");
    assert.equal(await page.inputValue('[data-field="amount"]'), "2*40");
    assert.equal(await page.inputValue('[data-field="qty"]'), "12");
    await page.click("#createInvoiceBtn");
    await page.locator("#toast", { hasText: "-0003 enregistree" }).waitFor();

    await page.click('[data-tab-target="invoices"]');
    await page
      .locator("#invoicesList article", { hasText: "FAC-2024-0001" })
      .locator('[data-invoice-action="delete"]')
      .click();
    await page.locator("#toast", { hasText: "Facture supprimee." }).waitFor();
    stored = await storedDocument(page, server.url);
    assert.deepEqual(
      stored.invoices
        .map((invoice) => invoice.invoiceNumber)
        .sort()
        .map((n) => n.slice(-4)),
      ["0002", "0003"],
    );
    assert.equal(stored.invoices.find((invoice) => invoice.invoiceNumber.endsWith("0003")).lineItems[0].price, 80);
    assert.equal(stored.nextInvoiceNumber, 4);
    assert.deepEqual(phone.errors, []);
  } finally {
    await phone.close();
    await server.stop();
  }
});

test("reads a price with the desktop's calculator and refuses a text it cannot read", async () => {
  const { server, phone, page } = await serverAndPhone();
  try {
    await pairWithPin(page, "4321");
    await waitPaired(page);
    const puts = [];
    page.on("request", (request) => {
      if (request.method() === "PUT") puts.push(request.url());
    });

    await page.fill("#clientNameInput", "Nadia Benali");
    await page.fill('[data-field="description"]', "Grille");
    const amount = page.locator('[data-field="amount"]');
    const message = page.locator("[data-amount-message]");
    await amount.fill("2*150+40");
    assert.match(await text(page, "#totalValue"), /^340,00\sMAD$/);
    assert.equal(await message.isHidden(), true);

    await amount.fill("12,5,3");
    await message.waitFor({ state: "visible" });
    assert.equal(await message.textContent(), "Montant invalide (ex. 150, 1 500,50 ou 2*150+40).");
    assert.equal(await amount.getAttribute("aria-invalid"), "true");
    await page.click("#createInvoiceBtn");
    await page.locator("#toast", { hasText: "Ligne 1: Montant invalide (ex. 150, 1 500,50 ou 2*150+40)." }).waitFor();
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("data-field")), "amount");
    // The refusal is made in the click's own task: a save would have sent its PUT by now.
    assert.deepEqual(puts, []);
    assert.equal((await storedDocument(page, server.url)).invoices.length, 1);

    await amount.fill("2*150+40");
    await message.waitFor({ state: "hidden" });
    await page.click("#createInvoiceBtn");
    await page.locator("#toast", { hasText: "enregistree" }).waitFor();
    const created = (await storedDocument(page, server.url)).invoices.find((invoice) => invoice.id !== "inv-1");
    assert.deepEqual(
      [created.total, created.lineItems.map((line) => [line.priceExpression, line.price])],
      [340, [["2*150+40", 340]]],
    );
    assert.deepEqual(phone.errors, []);
  } finally {
    await phone.close();
    await server.stop();
  }
});

test("shows the message of each of two actions whose saves end together", async () => {
  const { server, phone, page } = await serverAndPhone();
  try {
    await pairWithPin(page, "4321");
    await waitPaired(page);
    // The first save waits at the network until the second action has been queued behind it.
    let releaseFirstSave;
    const firstSaveHeld = new Promise((resolve) => {
      page.route("**/api/lan/state", async (route) => {
        if (route.request().method() !== "PUT" || releaseFirstSave) return route.continue();
        releaseFirstSave = () => route.continue();
        resolve();
      });
    });

    await page.click('[data-tab-target="invoices"]');
    await page
      .locator("#invoicesList article", { hasText: "FAC-2024-0001" })
      .locator('[data-invoice-action="paid"]')
      .click();
    await firstSaveHeld;
    await page.click('[data-tab-target="clients"]');
    await page.fill("#quickClientName", "Salma Idrissi");
    await page.click("#quickAddClientBtn");
    releaseFirstSave();

    // Both messages come to be on screen together, whichever save answers first (the pairing's
    // own messages may still be above them).
    await page.waitForFunction(() => {
      const texts = Array.from(document.querySelectorAll(".toast.show"), (toast) => toast.textContent);
      return texts.includes("Client ajoute.") && texts.includes("Facture marquee payee.");
    });
    const stored = await storedDocument(page, server.url);
    assert.deepEqual(
      [stored.invoices[0].paymentStatus, stored.clients.map((client) => client.fullName).sort()],
      ["paid", ["Omar Tazi", "Salma Idrissi"]],
    );
    assert.deepEqual(phone.errors, []);
  } finally {
    await phone.close();
    await server.stop();
  }
});

test("a save that the desktop overtook is made again on the desktop's document, and both are kept", async () => {
  // The service worker would make the reads itself, out of the test's reach.
  const { server, phone, page } = await serverAndPhone(SAMPLE, { serviceWorkers: "block" });
  try {
    await pairWithPin(page, "4321");
    await waitPaired(page);
    // The phone's reads wait while the desktop saves, so that the phone still holds the
    // revision it read when it saves.
    const heldReads = [];
    let holdReads = true;
    await page.route("**/api/lan/state", (route) => {
      if (route.request().method() === "GET" && holdReads) heldReads.push(route);
      else route.continue();
    });
    const desktop = structuredClone(SAMPLE);
    desktop.clients.push({ id: "client-2", fullName: "Karim Alaoui", phone: "0700", city: "Rabat" });
    desktop.invoices.unshift({
      ...SAMPLE.invoices[0],
      id: "inv-2",
      invoiceNumber: "FAC-2024-0002",
      clientId: "client-2",
      issueDate: "2024-04-01",
    });
    desktop.nextInvoiceNumber = 3;
    await server.write(documentFile(desktop));

    const refused = page.waitForResponse((reply) => reply.request().method() === "PUT" && reply.status() === 409);
    await page.fill("#clientNameInput", "Nadia Benali");
    await page.fill('[data-field="description"]', "Audit");
    await page.fill('[data-field="amount"]', "300");
    await page.click("#createInvoiceBtn");
    await refused;
    holdReads = false;
    for (const route of heldReads) await route.continue();

    // The phone's invoice takes the number after the desktop's.
    const year = new Date().getUTCFullYear();
    await page.locator("#toast", { hasText: `Facture FAC-${year}-0003 enregistree.` }).waitFor();
    const stored = await storedDocument(page, server.url);
    assert.deepEqual(stored.invoices.map((invoice) => invoice.invoiceNumber).sort(), [
      "FAC-2024-0001",
      "FAC-2024-0002",
      `FAC-${year}-0003`,
    ]);
    assert.deepEqual(stored.clients.map((client) => client.fullName).sort(), [
      "Karim Alaoui",
      "Nadia Benali",
      "Omar Tazi",
    ]);
    assert.equal(stored.nextInvoiceNumber, 4);
    await page.click('[data-tab-target="invoices"]');
    await page.locator("#invoicesList article", { hasText: "FAC-2024-0002" }).waitFor();
    assert.deepEqual(phone.errors, []);
  } finally {
    await phone.close();
    await server.stop();
  }
});

test("sees a desktop save arrive live, stays paired across a reload, and forgets the session", async () => {
  const { server, phone, page } = await serverAndPhone();
  try {
    await pairWithPin(page, "4321");
    await waitPaired(page);
    const year = new Date().getUTCFullYear();
    assert.equal(await text(page, "#invoicePreview"), `FAC-${year}-0002`);

    // Typing in a line while the desktop saves: the redraw keeps the field, its text and caret.
    const amount = page.locator('[data-field="amount"]');
    await amount.click();
    await page.keyboard.type("12");
    const later = structuredClone(SAMPLE);
    later.invoices.unshift({
      ...SAMPLE.invoices[0],
      id: "inv-2",
      invoiceNumber: "FAC-2024-0002",
      issueDate: "2024-04-01",
    });
    await server.write(documentFile(later));
    // Well within the 10 s interval: the event stream brought it.
    await page.locator("#invoicePreview", { hasText: `FAC-${year}-0003` }).waitFor({ timeout: 5_000 });
    await page.keyboard.type("3");
    assert.equal(await amount.inputValue(), "123");
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("data-field")), "amount");

    await page.click('[data-tab-target="invoices"]');
    await page.locator("#invoicesList article", { hasText: "FAC-2024-0002" }).waitFor();

    await page.reload();
    await waitPaired(page);
    assert.equal(await page.locator("#pairOverlay").isHidden(), true);

    await page.click('[data-tab-target="settings"]');
    await page.click("#clearTokenBtn");
    assert.equal(await text(page, "#pairStatusText"), "Session mobile supprimee. Appairez de nouveau.");
    assert.equal(await page.evaluate(() => localStorage.getItem("quorix-telu.lan.token")), null);
    await page.reload();
    await page.locator("#pairOverlay").waitFor({ state: "visible" });
    assert.equal(await text(page, "#pairStatusText"), "Appairez ce telephone pour continuer.");
  } finally {
    await phone.close();
    await server.stop();
  }
});

test("pairs again after the server restarts", async () => {
  const db = join(dir, "restart.db");
  let server = await startLanDevServer({ db, pin: "4321", state: documentFile(SAMPLE) });
  const phone = await launchPhone();
  const { page } = phone;
  try {
    await page.goto(`${server.url}?code=${server.pairCode}`);
    await pairWithPin(page, "4321");
    await waitPaired(page);
    const { port } = server;
    await server.stop();
    server = await startLanDevServer({ db, port, pin: "4321" });

    // The old token is refused: the next sync (here the window's focus, else the interval)
    // clears it and asks for a new pairing.
    await page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await page.locator("#pairStatusText", { hasText: "Session expiree. Reappairez ce telephone." }).waitFor();
    assert.equal(await text(page, "#connectionText"), "Appairage requis");
    await page.fill("#pairCodeInput", server.pairCode);
    await pairWithPin(page, "4321");
    await waitPaired(page);
    await page.click('[data-tab-target="invoices"]');
    assert.equal(await page.locator("#invoicesList article").count(), 1);
  } finally {
    await phone.close();
    await server.stop();
  }
});

test("a hostile stored document runs nothing on the phone", async () => {
  const payload = `"><img src=x onerror="window.__ran=1"><script>window.__ran=1</script><svg onload="window.__ran=1">`;
  const hostile = {
    settings: { businessName: payload, invoicePrefix: payload },
    clients: [{ id: payload, fullName: payload, phone: payload, city: payload }],
    services: [{ id: payload, name: payload, defaultPrice: 1 }],
    invoices: [
      {
        id: payload,
        invoiceNumber: payload,
        clientId: payload,
        issueDate: payload,
        paymentStatus: payload,
        total: 5,
        lineItems: [{ description: payload, priceExpression: payload, unit: payload }],
      },
    ],
  };
  const { server, phone, page } = await serverAndPhone(hostile);
  try {
    await pairWithPin(page, "4321");
    await waitPaired(page);
    await page.click('[data-tab-target="invoices"]');
    await page.locator("#invoicesList .card-title", { hasText: payload }).waitFor();
    await page.click('[data-tab-target="clients"]');
    await page.locator("#clientsList [data-use-client]").click();
    await page.click('[data-tab-target="invoices"]');
    await page.locator('#invoicesList [data-invoice-action="duplicate"]').click();
    await page.waitForTimeout(300);
    assert.equal(await page.evaluate(() => window.__ran), undefined);
    assert.equal(await page.locator("img[src=x], svg, [onerror], [onload]").count(), 0);
    assert.equal(await page.locator("script").count(), 1);
    assert.deepEqual(phone.dialogs, []);
    assert.deepEqual(phone.errors, []);
  } finally {
    await phone.close();
    await server.stop();
  }
});
