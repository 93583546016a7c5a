import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { appBinary, makeProfile } from "./harness.mjs";

test("an application-data folder that cannot be created stops the process with the reason", () => {
  const profile = makeProfile();
  try {
    // A plain file where the data folder should be: nothing can be created below it.
    writeFileSync(join(profile.home, "not-a-folder"), "");
    const run = spawnSync(appBinary, [], {
      env: { ...process.env, ...profile.env, XDG_DATA_HOME: join(profile.home, "not-a-folder") },
      encoding: "utf8",
      timeout: 30_000,
    });
    assert.equal(run.status, 101, run.stderr);
    assert.match(run.stderr, /quorix-telu: setup failed: /);
  } finally {
    profile.remove();
  }
});

test("unknown command-line options are refused before anything starts", () => {
  const run = spawnSync(appBinary, ["--no-such-flag"], { encoding: "utf8", timeout: 30_000 });
  assert.equal(run.status, 2);
  assert.match(run.stderr, /unknown option --no-such-flag/);
});
