import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { randomUUID } from "node:crypto";
import { dirname, join } from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";
import { processesMarked } from "./desktop.mjs";
import { waitFor } from "./harness.mjs";

const here = dirname(fileURLToPath(import.meta.url));

// Runs a node script on a display of its own, with a marker in its environment that every
// process it starts inherits; answers its exit status and output.
async function markedRun(mark, args) {
  // A run of its own, not a part of this one: without the runner's context variable.
  const { NODE_TEST_CONTEXT: _, ...env } = process.env;
  const run = spawn(join(here, "with-display.sh"), [process.execPath, ...args], {
    env: { ...env, QT_E2E_RUN: mark },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let output = "";
  run.stdout.on("data", (chunk) => (output += chunk));
  run.stderr.on("data", (chunk) => (output += chunk));
  const status = await new Promise((resolve) => run.once("exit", resolve));
  return { status, output };
}

// Every process a run starts (display, buses, driver, window, web view, accessibility
// services) carries the run's marker: once the run has ended, none may be left.
const runs = [
  { what: "a window suite", args: ["--test", join(here, "fixtures/window-round.suite.mjs")], passes: true },
  {
    what: "a script that dies without stopping its window",
    args: [join(here, "fixtures/dies-without-stop.mjs")],
    passes: false,
  },
];
for (const { what, args, passes } of runs) {
  test(`${what} leaves no process behind`, async () => {
    const mark = randomUUID();
    const { status, output } = await markedRun(mark, args);
    if (passes) {
      assert.equal(status, 0, output);
      assert.match(output, /# pass 1/, output);
    } else {
      assert.match(output, /died without stopping its window/, output);
    }
    // Processes that lost their bus or display end on their own, as soon as the machine runs
    // them: waited for (a loaded machine takes its time), and named if they never do.
    const gone = await waitFor(
      () => processesMarked("QT_E2E_RUN", mark).length === 0,
      60_000,
      "the run's processes",
    ).catch(() => false);
    if (!gone) assert.deepEqual(processesMarked("QT_E2E_RUN", mark), []);
  });
}
