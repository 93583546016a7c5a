import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, test } from "node:test";
import { requestClose, waitForExit, windowIdOf } from "./desktop.mjs";
import { holdWriteLock } from "./documents.mjs";
import { inPage, launchApp, makeProfile } from "./harness.mjs";
import { windowForSuite } from "./window-suite.mjs";

describe("command calls run off the window's thread", () => {
  const profile = makeProfile();
  const app = windowForSuite(profile);

  test("while the database is locked, a save waits and the window still answers at once", async () => {
    const first = JSON.stringify({ version: 1, n: 1 });
    // About 1.6 MB of UTF-8 with accented letters and characters outside the BMP.
    const second = JSON.stringify({ version: 1, n: 2, text: "é".repeat(200_000), emoji: "x😀".repeat(200_000) });
    await inPage(
      app.driver,
      `return __QUORIX_SHELL__.invoke("write_persisted_app_state", { appStateJson: arguments[0] })`,
      first,
    );

    const release = await holdWriteLock(join(profile.appDataDir, "pelmacori.db"));
    let released = false;
    try {
      const probes = await inPage(
        app.driver,
        `const shell = __QUORIX_SHELL__;
         window.outcomes = [];
         // Two calls queued behind the lock: they must end in the order they were made.
         shell.invoke("write_persisted_app_state", { appStateJson: arguments[0] })
           .then((value) => window.outcomes.push(["write", value]), (e) => window.outcomes.push(["write failed", String(e)]));
         shell.invoke("read_persisted_app_state")
           .then((value) => window.outcomes.push(["read", value]), (e) => window.outcomes.push(["read failed", String(e)]));
         for (let i = 0; i < 5; i++) await shell.appDataDir();
         return { pending: window.outcomes.length };`,
        second,
      );
      // A window held by the save would answer nothing until the save ended (the lock let go, or
      // SQLite's busy timeout): every call answered while it still waits shows the window free.
      assert.equal(probes.pending, 0, "the window answered its calls while the save waited for the lock");
      // The window's own automation goes through the same thread.
      assert.equal(await app.driver.executeScript("return 1 + 1"), 2);
      assert.equal(
        await app.driver.executeScript("return window.outcomes.length"),
        0,
        "a script call answered while the save waits",
      );

      await release();
      released = true;
      const outcomes = await app.driver.wait(
        async () => {
          const seen = await app.driver.executeScript("return window.outcomes");
          return seen.length === 2 ? seen : null;
        },
        10_000,
        "the queued calls",
      );
      assert.deepEqual(
        outcomes.map(([kind, value]) => [kind, value?.saved ?? value?.text]),
        [
          ["write", true],
          ["read", second],
        ],
      );
    } finally {
      if (!released) await release();
    }
  });

  // A write travels to the host by another road than the other commands (the body of a POST, not
  // a message), the longer the larger it is: a read made just after it still reads what it wrote,
  // and a write made just after a read is not read by it.
  test("calls made one after another without waiting end in that order, whatever road each takes", async () => {
    // Five synced writes of a few MiB: a loaded machine takes longer than a script's usual limit.
    await app.driver.manage().setTimeouts({ script: 120_000 });
    const outcomes = await inPage(
      app.driver,
      `const shell = __QUORIX_SHELL__;
       const documentOf = (n) => JSON.stringify({ version: 1, n, pad: "x".repeat(4_000_000) });
       const ended = [];
       const calls = [];
       const call = (made) => calls.push(made.then((outcome) => ended.push(outcome)));
       for (let n = 1; n <= 4; n++) {
         call(shell.invoke("write_persisted_app_state", { appStateJson: documentOf(n) }).then(() => "write " + n));
         call(shell.invoke("get_lan_server_status").then(() => "status"));
         call(shell.invoke("read_persisted_app_state").then(({ text }) => "read " + JSON.parse(text).n));
       }
       call(shell.invoke("write_persisted_app_state", { appStateJson: documentOf(5) }).then(() => "write 5"));
       await Promise.all(calls);
       return ended;`,
    ).finally(() => app.driver.manage().setTimeouts({ script: 10_000 }));
    assert.deepEqual(outcomes, [...[1, 2, 3, 4].flatMap((n) => [`write ${n}`, "status", `read ${n}`]), "write 5"]);
  });
});

describe("WebKit's objects stay on the window's main thread", () => {
  test("every command's reply and script context is released on the main thread", async () => {
    const probe = process.env.QT_RELEASE_PROBE;
    assert.ok(probe, "QT_RELEASE_PROBE must name the release counter library");
    const profile = makeProfile();
    const counts = join(profile.home, "release-counts");
    const app = await launchApp(profile, { LD_PRELOAD: probe, QT_RELEASE_COUNTS: counts });
    try {
      const calls = 1000;
      const answered = await inPage(
        app.driver,
        `const calls = Array.from({ length: arguments[0] }, () => __QUORIX_SHELL__.invoke("get_lan_server_status"));
         return (await Promise.all(calls)).filter((status) => status.enabled === false).length;`,
        calls,
      );
      assert.equal(answered, calls);
      // The counts are written when the window's process ends normally.
      const pid = app.appPid();
      requestClose(await windowIdOf(pid));
      await waitForExit(pid, 10_000);
      const written = readdirSync(profile.home).filter((name) => name.startsWith("release-counts."));
      assert.equal(written.length, 1, `count files: ${written}`);
      const { replies, contexts } = JSON.parse(readFileSync(join(profile.home, written[0]), "utf8"));
      assert.deepEqual({ replies: replies.other, contexts: contexts.other }, { replies: 0, contexts: 0 });
      assert.ok(replies.main >= calls, `${replies.main} replies released on the main thread`);
    } finally {
      await app.stop();
      profile.remove();
    }
  });
});
