// The whole road between the desktop window and a phone: the window starts the LAN server,
// Chromium pairs with it and creates an invoice, the desktop holds it; a desktop save
// reaches the phone's list.
import assert from "node:assert/strict";
import { test } from "node:test";
import { storedDocument } from "./documents.mjs";
import { freePort, inPage, launchApp, makeProfile, waitFor } from "./harness.mjs";
import { launchPhone, pairWithPin, waitPaired } from "./companion-phone.mjs";

test("a phone paired with the window creates an invoice, and a desktop save reaches the phone", async () => {
  const profile = makeProfile();
  const desktop = await launchApp(profile);
  let phone;
  try {
    const port = await freePort();
    const status = await inPage(
      desktop.driver,
      `return __QUORIX_SHELL__.invoke("start_lan_server", { pin: "2468", port: arguments[0] })`,
      port,
    );
    assert.equal(status.enabled, true);

    phone = await launchPhone();
    const { page } = phone;
    await page.goto(`http://127.0.0.1:${port}/?code=${status.pairCode}`);
    await pairWithPin(page, "2468");
    await waitPaired(page);

    await page.fill("#clientNameInput", "Yasmine Alaoui");
    await page.fill('[data-field="description"]', "Installation");
    await page.fill('[data-field="amount"]', "450");
    await page.click("#createInvoiceBtn");
    await page.locator("#toast", { hasText: "enregistree" }).waitFor();

    // The desktop reloads the phone's document, already in its own form.
    const stored = await waitFor(
      async () => {
        const document = await storedDocument(desktop.driver);
        return document.invoices?.some((invoice) => invoice.total === 450) && document;
      },
      20_000,
      "the phone's invoice on the desktop",
    );
    const invoice = stored.invoices.find((entry) => entry.total === 450);
    const client = stored.clients.find((entry) => entry.id === invoice.clientId);
    assert.equal(client.fullName, "Yasmine Alaoui");
    assert.equal(invoice.lineItems[0].description, "Installation");

    // A desktop save: the phone's list shows it without any action on the phone.
    await page.click('[data-tab-target="invoices"]');
    const changed = {
      ...stored,
      invoices: stored.invoices.map((entry) =>
        entry.id === invoice.id ? { ...entry, invoiceNumber: "FAC-2099-0777" } : entry,
      ),
    };
    await inPage(
      desktop.driver,
      `return __QUORIX_SHELL__.invoke("write_persisted_app_state", { appStateJson: arguments[0] })`,
      JSON.stringify(changed),
    );
    await page.locator("#invoicesList .card-title", { hasText: "FAC-2099-0777" }).waitFor({ timeout: 20_000 });
    assert.deepEqual(phone.errors, []);
  } finally {
    if (phone) await phone.close();
    await desktop.stop();
    profile.remove();
  }
});
