import assert from "node:assert/strict";
import { test } from "node:test";
import { inPage, launchApp, makeProfile } from "./harness.mjs";
import { phoneWrite, startAndPair } from "./lan-pairing.mjs";

test("a phone's write reaches the page as desktop-app-state-changed, sent from the server's thread", async () => {
  const profile = makeProfile();
  const app = await launchApp(profile);
  try {
    const { base, token } = await startAndPair(app.driver, {
      setup: `window.seenEvents = [];
       window.keptEvents = [];
       window.stopListening = await __QUORIX_SHELL__.listen("desktop-app-state-changed", (p) => window.seenEvents.push(p));
       await __QUORIX_SHELL__.listen("desktop-app-state-changed", (p) => window.keptEvents.push(p));`,
    });
    const putDocument = () =>
      phoneWrite(base, token, {
        version: 1,
        settings: {},
        clients: [],
        services: [],
        invoices: [],
        nextInvoiceNumber: 1,
      });
    const put = await putDocument();
    assert.ok(put.ok, `PUT answered ${put.status}`);

    await app.driver.wait(async () => (await app.driver.executeScript("return window.seenEvents.length")) > 0, 5_000);
    const [payload] = await app.driver.executeScript("return window.seenEvents");
    assert.equal(payload.source, "lan_put");
    assert.equal(typeof payload.at, "number");

    // After unlistening, a further write reaches only the listener that stayed.
    await app.driver.executeScript("window.stopListening()");
    assert.ok((await putDocument()).ok);
    await app.driver.wait(async () => (await app.driver.executeScript("return window.keptEvents.length")) === 2, 5_000);
    assert.equal((await app.driver.executeScript("return window.seenEvents")).length, 1);
    await inPage(app.driver, `return __QUORIX_SHELL__.invoke("stop_lan_server")`);
  } finally {
    await app.stop();
    profile.remove();
  }
});
