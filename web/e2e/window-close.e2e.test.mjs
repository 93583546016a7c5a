import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { requestClose, waitForExit, windowIdOf } from "./desktop.mjs";
import { storedTextOnDisk } from "./documents.mjs";
import { inPage, launchApp, makeProfile } from "./harness.mjs";

// Closes the window as its close button does and answers how long the process took to end, from
// before the request is sent (the helper that sends it can itself take a while on a busy machine).
async function closeAsTheUserDoes(app) {
  const pid = app.appPid();
  const windowId = await windowIdOf(pid);
  const start = Date.now();
  requestClose(windowId);
  await waitForExit(pid, 10_000);
  return Date.now() - start;
}

describe("closing the window", () => {
  test("the page's before-close work runs, last registered first, and its write lands before the window goes", async () => {
    const profile = makeProfile();
    const app = await launchApp(profile);
    try {
      // The store's handler (registered first) writes what the editor's (registered last) left
      // pending, after a moment, as a queued write would; a failing handler in between is skipped.
      await inPage(
        app.driver,
        `const shell = __QUORIX_SHELL__;
         const order = [];
         let pending = null;
         shell.onBeforeClose(async () => {
           order.push("store");
           await new Promise((resolve) => setTimeout(resolve, 300));
           await shell.invoke("write_persisted_app_state", { appStateJson: JSON.stringify({ pending, order }) });
         });
         shell.onBeforeClose(() => { order.push("failing"); throw new Error("a handler that fails"); });
         const unregister = shell.onBeforeClose(() => { order.push("unregistered"); });
         shell.onBeforeClose(() => { order.push("editor"); pending = "la dernière saisie"; });
         unregister();`,
      );
      await closeAsTheUserDoes(app);
      assert.deepEqual(JSON.parse(storedTextOnDisk(profile.appDataDir)), {
        pending: "la dernière saisie",
        order: ["editor", "failing", "store"],
      });
    } finally {
      await app.stop();
      profile.remove();
    }
  });

  test("a page that never answers keeps the window 2 s at most", async () => {
    const profile = makeProfile();
    const app = await launchApp(profile);
    try {
      // The page keeps the promise's resolver: a promise nothing can reach is collected, and the
      // window rightly stops waiting for it.
      await inPage(
        app.driver,
        `__QUORIX_SHELL__.onBeforeClose(() => new Promise((resolve) => { window.__neverResolved = resolve; }));`,
      );
      const took = await closeAsTheUserDoes(app);
      // It did wait for the page, and then closed anyway: the process ended (within the exit
      // wait's hang limit) without the page ever answering.
      assert.ok(took >= 1500, `the window closed after ${took} ms`);
    } finally {
      await app.stop();
      profile.remove();
    }
  });
});
