import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";
import { pingWindow, windowIdOf } from "./desktop.mjs";
import { inPage, makeProfile } from "./harness.mjs";
import { storedText } from "./documents.mjs";
import { windowForSuite } from "./window-suite.mjs";

// A 1 x 1 PNG.
const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==",
  "base64",
);

describe("the shell API in the window", () => {
  const profile = makeProfile();
  const app = windowForSuite(profile);

  test("a document written through the command channel reads back, also after a restart", async () => {
    const doc = JSON.stringify({ version: 1, settings: { companyName: "Atelier Fès — ٢" }, invoices: [] });
    // The interface writes its document as soon as it has loaded.
    const read = () => storedText(app.driver);
    await app.driver.wait(async () => (await read()) !== null, 10_000, "the interface's first write");
    const written = await inPage(
      app.driver,
      `return __QUORIX_SHELL__.invoke("write_persisted_app_state", { appStateJson: arguments[0] })`,
      doc,
    );
    assert.equal(written.saved, true);
    assert.deepEqual(await inPage(app.driver, `return __QUORIX_SHELL__.invoke("read_persisted_app_state")`), {
      text: doc,
      revision: written.revision,
    });
    assert.ok(existsSync(join(profile.appDataDir, "pelmacori.db")));

    await app.restart();
    // Loaded again, the document is written back with the load rules applied: the text survives.
    await app.driver.wait(async () => (await read()) !== doc, 10_000, "the interface's write after loading");
    assert.equal(JSON.parse(await read()).settings.companyName, "Atelier Fès — ٢");
  });

  // A body over 1 MiB reaches the host in parts of 512 KiB, cut anywhere in a character's bytes.
  test("a document of several MiB is written in parts and reads back whole", async () => {
    const doc = JSON.stringify({
      version: 1,
      settings: { companyName: "Atelier Fès — ٢" },
      invoices: [],
      notes: "é😀٢x".repeat(400_000),
    });
    const outcomes = await inPage(
      app.driver,
      `const shell = __QUORIX_SHELL__;
       // A read made just after the write, without waiting, still reads what it wrote.
       const [written, read] = await Promise.all([
         shell.invoke("write_persisted_app_state", { appStateJson: arguments[0] }),
         shell.invoke("read_persisted_app_state"),
       ]);
       return { saved: written.saved, same: read.text === arguments[0], revision: read.revision === written.revision };`,
      doc,
    );
    assert.deepEqual(outcomes, { saved: true, same: true, revision: true });
    // A part that names its call wrongly is refused.
    const refused = await inPage(
      app.driver,
      `const response = await fetch("app://localhost/command?call=a1&parts=2&part=2", { method: "POST", body: "x" });
       return [response.status, await response.text()];`,
    );
    assert.deepEqual(refused, [400, "Malformed shell call"]);
  });

  test("unknown commands and bad arguments are rejected with the host's text", async () => {
    await assert.rejects(inPage(app.driver, `return __QUORIX_SHELL__.invoke("no_such_command")`), {
      message: "Command no_such_command not found",
    });
    await assert.rejects(
      inPage(app.driver, `return __QUORIX_SHELL__.invoke("write_persisted_app_state", { app_state_json: "{}" })`),
      /invalid args `appStateJson` for command `write_persisted_app_state`/,
    );
  });

  test("paths: the application-data folder and joining", async () => {
    const dir = await inPage(app.driver, `return __QUORIX_SHELL__.appDataDir()`);
    assert.equal(dir, profile.appDataDir);
    assert.equal(statSync(dir).mode & 0o777, 0o700, "the application-data folder is private to its owner");
    assert.equal(
      await inPage(app.driver, `return __QUORIX_SHELL__.join(arguments[0], "attachments", "a.png")`, dir),
      join(profile.appDataDir, "attachments", "a.png"),
    );
  });

  test("a stored file loads through the file protocol; a file outside the folder is refused", async () => {
    const outsideDir = join(profile.home, "Documents");
    mkdirSync(outsideDir, { recursive: true });
    writeFileSync(join(outsideDir, "private.png"), PNG);

    const result = await inPage(
      app.driver,
      `const shell = __QUORIX_SHELL__;
       const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
       await shell.mkdir("attachments/fac-2026-0007");
       await shell.writeFile("attachments/fac-2026-0007/proof-1.png", bytes);
       const inside = await shell.join(await shell.appDataDir(), "attachments", "fac-2026-0007", "proof-1.png");
       const load = (src) => new Promise((resolve) => {
         const img = new Image();
         img.onload = () => resolve("loaded " + img.naturalWidth);
         img.onerror = () => resolve("refused");
         img.src = src;
       });
       return { inside: await load(shell.fileUrl(inside)), outside: await load(shell.fileUrl(arguments[1])),
                climbing: await load(shell.fileUrl(inside).replace("attachments", "attachments/%2E%2E/%2E%2E/%2E%2E/Documents")) };`,
      PNG.toString("base64"),
      join(outsideDir, "private.png"),
    );
    assert.deepEqual(result, { inside: "loaded 1", outside: "refused", climbing: "refused" });
    assert.deepEqual(readFileSync(join(profile.appDataDir, "attachments/fac-2026-0007/proof-1.png")), PNG);
  });

  test("writing or creating outside the application-data folder is refused", async () => {
    const outside = join(profile.home, "Documents", "written.txt");
    for (const path of ["../../Documents/written.txt", outside, "attachments/../../escape.txt"]) {
      await assert.rejects(
        inPage(app.driver, `return __QUORIX_SHELL__.writeFile(arguments[0], new Uint8Array([1, 2, 3]))`, path),
        Error,
        path,
      );
    }
    await assert.rejects(inPage(app.driver, `return __QUORIX_SHELL__.mkdir("../../Documents/new")`), Error);
    assert.equal(existsSync(outside), false);
    assert.equal(existsSync(join(profile.home, "Documents", "new")), false);
    assert.equal(existsSync(join(profile.dataHome, "escape.txt")), false);
  });

  test("the page cannot replace the database or the web view's storage", async () => {
    const dbPath = join(profile.appDataDir, "pelmacori.db");
    const before = readFileSync(dbPath);
    for (const path of ["pelmacori.db", "pelmacori.db-journal", "webview/evil.txt", "quorix-telu.lock"]) {
      await assert.rejects(
        inPage(app.driver, `return __QUORIX_SHELL__.writeFile(arguments[0], new Uint8Array([1, 2, 3]))`, path),
        /not writable from the page/,
        path,
      );
    }
    await assert.rejects(
      inPage(app.driver, `return __QUORIX_SHELL__.mkdir("webview/new")`),
      /not writable from the page/,
    );
    assert.deepEqual(readFileSync(dbPath), before);
    assert.equal(existsSync(join(profile.appDataDir, "webview", "evil.txt")), false);
    // The store still reads and writes its document.
    const doc = JSON.stringify({ version: 1, kept: true });
    await inPage(
      app.driver,
      `return __QUORIX_SHELL__.invoke("write_persisted_app_state", { appStateJson: arguments[0] })`,
      doc,
    );
    assert.equal(await storedText(app.driver), doc);
  });

  test("a 64 MiB file write leaves the window answering", async () => {
    const size = 64 * 1024 * 1024;
    // The window manager's ping, which only the window's main thread answers, all along the write.
    const pinger = pingWindow(await windowIdOf(app.appPid()));
    await app.driver.manage().setTimeouts({ script: 120_000 });
    const writeStart = performance.now();
    let writeMs;
    try {
      await inPage(
        app.driver,
        `await __QUORIX_SHELL__.mkdir("attachments");
         await __QUORIX_SHELL__.writeFile("attachments/large.bin", new Uint8Array(arguments[0]).fill(7));`,
        size,
      );
      writeMs = performance.now() - writeStart;
    } finally {
      await app.driver.manage().setTimeouts({ script: 10_000 });
    }
    const roundTrips = await pinger.stop();
    const written = readFileSync(join(profile.appDataDir, "attachments", "large.bin"));
    assert.ok(written.length === size && written.every((byte) => byte === 7), "the file holds the bytes");
    // A main thread held by the write would leave a ping waiting about as long as the write: the
    // window answers within a fraction of it, however fast the machine runs both.
    const slowest = Math.max(...roundTrips);
    assert.ok(
      roundTrips.length >= 2 && slowest < writeMs / 2,
      `the window answered its pings in ${slowest.toFixed(0)} ms at worst (${roundTrips.length} pings) ` +
        `during a write of ${writeMs.toFixed(0)} ms`,
    );
  });
});
