import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";
import { APP_ORIGIN, inPage, launchApp, makeProfile, waitForFrame, webDist } from "./harness.mjs";
import { windowForSuite } from "./window-suite.mjs";

describe("the main window", () => {
  const app = windowForSuite();

  test("opens at 1440 x 920 and cannot be made smaller than 1120 x 640", async () => {
    const { driver } = app;
    assert.deepEqual(await driver.executeScript("return [window.innerWidth, window.innerHeight]"), [1440, 920]);
    assert.equal(await driver.getTitle(), "Quorix Telu");

    await driver.manage().window().setRect({ width: 800, height: 600 });
    await driver.wait(async () => (await driver.executeScript("return window.innerWidth")) !== 1440, 5_000);
    assert.deepEqual(await driver.executeScript("return [window.innerWidth, window.innerHeight]"), [1120, 640]);

    await driver.manage().window().setRect({ width: 1500, height: 950 });
    await driver.wait(async () => (await driver.executeScript("return window.innerWidth")) === 1500, 5_000);
  });

  test("a reload on a client-side route serves the page", async () => {
    const { driver } = app;
    await driver.get(`${APP_ORIGIN}/invoices/inv-1/edit`);
    await waitForFrame(driver);
    await driver.navigate().refresh();
    await waitForFrame(driver);
    assert.equal(await driver.executeScript("return location.pathname"), "/invoices/inv-1/edit");
    // The page ships with "en"; the interface sets the language of the stored settings.
    await driver.wait(async () => (await driver.executeScript("return document.documentElement.lang")) === "fr", 5_000);
  });

  test("leaving the application's origin is refused", async () => {
    const { driver } = app;
    await driver.get(`${APP_ORIGIN}/settings`);
    await waitForFrame(driver);
    await driver.executeScript("location.href = 'https://example.invalid/'");
    await driver.executeScript("return 1"); // let the navigation be decided
    assert.match(await driver.getCurrentUrl(), /^app:\/\/localhost\/settings/);
    assert.equal(await driver.executeScript("return window.open('https://example.invalid/')"), null);
  });

  test("the page's text is drawn in its shipped faces, loaded from the program's own origin", async () => {
    const { driver } = app;
    await driver.get(`${APP_ORIGIN}/`);
    await waitForFrame(driver);
    const fonts = await inPage(
      driver,
      `const faces = await Promise.all([400, 700].map((weight) => document.fonts.load(weight + " 14px 'Readex Pro'", "Factures")));
       const arabic = await document.fonts.load("400 14px 'Readex Pro'", "فاتورة");
       const sources = [...document.styleSheets].flatMap((sheet) => [...sheet.cssRules])
         .filter((rule) => rule instanceof CSSFontFaceRule).map((rule) => rule.style.getPropertyValue("src"));
       const files = sources.flatMap((src) => [...src.matchAll(/url\\("?([^")]+)"?\\)/g)])
         .map((match) => new URL(match[1], location.href).href);
       return { latin: faces.map((found) => found.length), arabic: arabic.length, sources, files,
         body: getComputedStyle(document.body).fontFamily };`,
    );
    assert.deepEqual(fonts.latin, [1, 1]);
    assert.equal(fonts.arabic, 1);
    assert.ok(fonts.sources.length >= 16, fonts.sources.join("\n"));
    assert.equal(fonts.files.length, fonts.sources.length);
    for (const file of fonts.files)
      assert.ok(file.startsWith(`${APP_ORIGIN}/assets/`) && file.endsWith(".woff2"), file);
    assert.match(fonts.body, /^"?Readex Pro"?,/);
    assert.doesNotMatch(fonts.body, /Segoe/);
  });

  test("the policy admits the bundle's scripts by their hashes and refuses inline scripts and web fonts", async () => {
    const { driver } = app;
    await driver.get(`${APP_ORIGIN}/`);
    await waitForFrame(driver);
    const outcome = await inPage(
      driver,
      `const violation = new Promise((resolve) =>
         document.addEventListener("securitypolicyviolation", (event) => resolve({
           directive: event.effectiveDirective, policy: event.originalPolicy }), { once: true }));
       const script = document.createElement("script");
       script.textContent = "window.inlineScriptRan = true";
       document.head.appendChild(script);
       const seen = await violation;
       const fontLink = [...document.querySelectorAll("link[rel=stylesheet]")].find((l) => l.href.includes("fonts."));
       return { ...seen, ran: window.inlineScriptRan === true, fontSheetLoaded: Boolean(fontLink && fontLink.sheet) };`,
    );
    assert.equal(outcome.ran, false);
    assert.equal(outcome.directive, "script-src-elem");
    assert.equal(outcome.fontSheetLoaded, false);
    const scriptSrc = outcome.policy
      .split(";")
      .map((d) => d.trim())
      .find((d) => d.startsWith("script-src "));
    const hashes = scriptSrc.split(" ").filter((s) => s.startsWith("'sha256-"));
    assert.ok(hashes.length >= 1, scriptSrc);
    assert.ok(scriptSrc.startsWith("script-src 'self' "), scriptSrc);
    if (webDist) {
      // The entry and each part loaded later (the pairing QR code's library), one hash each.
      const scripts = readdirSync(join(webDist, "assets")).filter((name) => name.endsWith(".js"));
      const digests = scripts.map(
        (name) =>
          `'sha256-${createHash("sha256")
            .update(readFileSync(join(webDist, "assets", name)))
            .digest("base64")}'`,
      );
      assert.deepEqual([...hashes].sort(), digests.sort());
    }
  });

  test("the page may connect to its command path only", async () => {
    const outcome = await inPage(
      app.driver,
      `const attempt = (url, init) => fetch(url, init).then((r) => r.status, (e) => e.name);
       return { page: await attempt("app://localhost/index.html"), command: await attempt("app://localhost/command") };`,
    );
    assert.equal(outcome.page, "TypeError"); // refused by the policy
    assert.equal(outcome.command, 400); // reached the window, which takes POST calls only
  });
});

describe("web storage", () => {
  test("survives a restart of the application", async () => {
    const profile = makeProfile();
    try {
      const first = await launchApp(profile);
      // A key of its own: the interface rewrites the document's copy as it loads.
      await first.driver.executeScript("localStorage.setItem('quorix-telu.e2e.kept', '{\"kept\":true}')");
      await first.stop();

      const second = await launchApp(profile);
      try {
        assert.equal(
          await second.driver.executeScript("return localStorage.getItem('quorix-telu.e2e.kept')"),
          '{"kept":true}',
        );
      } finally {
        await second.stop();
      }
    } finally {
      profile.remove();
    }
  });
});
