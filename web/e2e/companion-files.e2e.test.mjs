// The companion's files in Debian's Chromium against the real server: the manifest reads
// without errors, the app is installable, the service worker installs from /sw.js, keeps the
// shell, and answers page requests from its cache once the desktop is gone, but never the
// LAN API.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { startLanDevServer } from "./lan-dev-server.mjs";
import { launchPhoneBrowser } from "./chromium.mjs";

const SHELL = [
  "/",
  "/manifest.webmanifest",
  "/favicon.svg",
  "/apple-touch-icon.png",
  "/pwa/icon/128.png",
  "/pwa/icon/256.png",
  "/pwa/icon/512.png",
];

let server;
let browser;
before(async () => {
  server = await startLanDevServer();
  browser = await launchPhoneBrowser();
});
after(async () => {
  await browser?.close();
  await server?.stop().catch(() => undefined);
});

test("the manifest, the service worker and its offline answers", async () => {
  const { page, context } = browser;
  const pageText = await (await fetch(server.url)).text();
  await page.goto(server.url);

  const cdp = await context.newCDPSession(page);
  const manifest = await cdp.send("Page.getAppManifest");
  assert.equal(manifest.url, `${server.url}manifest.webmanifest`);
  assert.deepEqual(manifest.errors, []);
  assert.equal(JSON.parse(manifest.data).name, "Quorix Telu Mobile");

  await page.evaluate(() => navigator.serviceWorker.register("/sw.js"));
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 20_000 });
  const cached = await page.evaluate(async () => {
    const cache = await caches.open("quorix-telu-mobile-v1");
    return (await cache.keys()).map((request) => new URL(request.url).pathname);
  });
  assert.deepEqual(cached.sort(), [...SHELL].sort());
  // On 127.0.0.1 (a secure context) Chromium finds nothing in the way of installing the app.
  assert.deepEqual((await cdp.send("Page.getInstallabilityErrors")).installabilityErrors, []);

  // Writes pass the worker and reach the server, which refuses a made-up token.
  const putStatus = await page.evaluate(() =>
    fetch("/api/lan/state", {
      method: "PUT",
      headers: { Authorization: "Bearer nope", "Content-Type": "application/json" },
      body: "{}",
    }).then((r) => r.status),
  );
  assert.equal(putStatus, 401);

  await server.stop();
  const offline = await page.evaluate(async () => {
    const outcome = (promise) =>
      promise.then(
        async (r) => ({ status: r.status, type: r.headers.get("content-type"), text: await r.text() }),
        (error) => ({ failed: error.name }),
      );
    return {
      neverCached: await outcome(fetch("/factures/jamais-vue")),
      icon: await outcome(fetch("/pwa/icon/128.png")),
      api: await outcome(fetch("/api/lan/health")),
      put: await outcome(fetch("/api/lan/state", { method: "PUT", body: "{}" })),
    };
  });
  assert.deepEqual(offline.neverCached, { status: 200, type: "text/html; charset=utf-8", text: pageText });
  assert.deepEqual([offline.icon.status, offline.icon.type], [200, "image/png"]);
  assert.deepEqual(offline.api, { failed: "TypeError" });
  assert.deepEqual(offline.put, { failed: "TypeError" });

  // A page opened with the desktop gone is the stored companion page.
  await page.goto(`${server.url}factures`);
  assert.equal(await page.evaluate(() => document.title), "Quorix Telu Mobile");
});
