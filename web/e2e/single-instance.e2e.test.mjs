import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { createConnection } from "node:net";
import { join } from "node:path";
import { describe, test } from "node:test";
import { focusedWindowId, readDialogOf, unfocusWindows, waitForExit, windowIdOf } from "./desktop.mjs";
import { appDocument, client, storedDocument, storedTextOnDisk } from "./documents.mjs";
import { appBinary, inPage, makeProfile, waitFor } from "./harness.mjs";
import { windowForSuite } from "./window-suite.mjs";

const write = (driver, text) =>
  inPage(driver, `return __QUORIX_SHELL__.invoke("write_persisted_app_state", { appStateJson: arguments[0] })`, text);

describe("one running window per application-data folder", () => {
  const profile = makeProfile();
  const app = windowForSuite(profile);
  const dbPath = join(profile.appDataDir, "pelmacori.db");
  const secondStart = () =>
    spawnSync(appBinary, [], { env: { ...process.env, ...profile.env }, encoding: "utf8", timeout: 30_000 });

  test("a second start brings the running window forward and leaves the store alone", async () => {
    await write(app.driver, JSON.stringify({ edit: "premier" }));
    const windowId = await windowIdOf(app.appPid());
    unfocusWindows();
    assert.notEqual(focusedWindowId(), windowId);
    const before = readFileSync(dbPath);

    const second = secondStart();
    assert.equal(second.status, 0, second.stderr);
    await waitFor(() => focusedWindowId() === windowId, 5_000, "the running window to take the focus");
    assert.deepEqual(readFileSync(dbPath), before, "the second start did not touch the database");

    // The running window still owns the document: its next edit lands beside nothing else.
    await write(app.driver, JSON.stringify({ edit: "second" }));
    assert.equal(storedTextOnDisk(profile.appDataDir), JSON.stringify({ edit: "second" }));
  });

  test("when the running window cannot answer, a second start says so in French and changes nothing", async () => {
    const pid = app.appPid();
    const before = readFileSync(dbPath);
    process.kill(pid, "SIGSTOP"); // hung: it holds the folder but answers nobody
    let dialog;
    try {
      dialog = await readDialogOf(appBinary, [], profile);
    } finally {
      process.kill(pid, "SIGCONT");
    }
    assert.equal(dialog.status, 1, dialog.log);
    assert.equal(dialog.texts[0], "Quorix Telu est déjà ouvert");
    assert.match(dialog.texts[1], /Une autre fenêtre de Quorix Telu utilise déjà les données de ce dossier/);
    assert.ok(dialog.texts[1].includes(profile.appDataDir), dialog.texts[1]);
    assert.deepEqual(readFileSync(dbPath), before);
    assert.equal(await app.driver.executeScript("return 1 + 1"), 2, "the running window carries on");
  });

  test("after a crash the next start opens, and a start after it hands over again", async () => {
    await write(app.driver, JSON.stringify(appDocument({ clients: [client("c-1", "Client d'avant la panne")] })));
    const pid = app.appPid();
    process.kill(pid, "SIGKILL");
    await waitForExit(pid, 10_000);
    assert.ok(existsSync(join(profile.appDataDir, "quorix-telu.sock")), "the crash left its socket behind");

    await app.restart();
    assert.deepEqual(
      (await storedDocument(app.driver)).clients.map((c) => c.fullName),
      ["Client d'avant la panne"],
    );
    const second = secondStart();
    assert.equal(second.status, 0, second.stderr);
  });
});

/** Connects to a Unix socket as many times as it lets; answers the connections made. */
async function idleConnections(path, attempts) {
  const outcomes = await Promise.all(
    Array.from(
      { length: attempts },
      () =>
        new Promise((resolve) => {
          const socket = createConnection({ path });
          socket.once("connect", () => resolve(socket));
          socket.once("error", () => resolve(null));
        }),
    ),
  );
  return outcomes.filter(Boolean);
}

describe("connections to the hand-over socket that never send anything", () => {
  const profile = makeProfile();
  // Far fewer than the connections below: a window that kept them all would run out.
  const app = windowForSuite(profile, { openFiles: 384 });

  test("are closed by the window, which keeps answering and saving, and a second start still hands over", async () => {
    const pid = app.appPid();
    const openBefore = readdirSync(`/proc/${pid}/fd`).length;
    const idle = await idleConnections(join(profile.appDataDir, "quorix-telu.sock"), 1000);
    const closedByWindow = Promise.all(idle.map((socket) => new Promise((resolve) => socket.once("close", resolve))));
    try {
      assert.ok(idle.length > 0);
      assert.ok(readdirSync(`/proc/${pid}/fd`).length < openBefore + 40, "the window holds only a few of them");
      assert.equal(await app.driver.executeScript("return 1 + 1"), 2);
      await write(app.driver, JSON.stringify({ edit: "pendant l'attente" }));
      assert.equal(storedTextOnDisk(profile.appDataDir), JSON.stringify({ edit: "pendant l'attente" }));

      const second = spawnSync(appBinary, [], {
        env: { ...process.env, ...profile.env },
        encoding: "utf8",
        timeout: 30_000,
      });
      assert.equal(second.status, 0, second.stderr);
      await closedByWindow;
    } finally {
      for (const socket of idle) socket.destroy();
    }
    assert.equal(await app.driver.executeScript("return 2 + 2"), 4);
  });
});
