// A whole save from the page in the real window: the page calls
// invoke("write_persisted_app_state") with a changed ~1 MiB document and waits for the reply.
// Beside it: the CPU the window's main thread spends per save, and the longest wait of a
// shell call answered by that thread while saves run (a bound on how long it was busy in one
// stretch). Three runs, each a fresh application; the bare SQLite upsert of the same text
// (store_bench) is the comparison when its binary is given.
// Leaves out: the front end's own serialisation of the document (see the vitest bench).
// Usage (under a display): node window-save.mjs [store_bench binary]
import { execFileSync } from "node:child_process";
import { inPage, launchApp, makeProfile } from "../harness.mjs";
import { sampleDocument } from "./sample-document.mjs";
import { appPid, mainThreadCpuMs, median, spread } from "./stats.mjs";

const SAVES = 30;
const INVOICES = 1280; // about 1 MiB of text

async function oneRun() {
  const profile = makeProfile();
  const app = await launchApp(profile);
  try {
    await app.driver.manage().setTimeouts({ script: 300_000 }); // a loaded machine is slow, not wrong
    const pid = appPid(app.driverPid);
    const doc = sampleDocument({ invoices: INVOICES });
    await inPage(app.driver, `window.benchDoc = arguments[0];`, doc);
    const bytes = await inPage(app.driver, `return JSON.stringify(window.benchDoc).length`);
    const save = (count) =>
      inPage(
        app.driver,
        `const shell = __QUORIX_SHELL__;
         const doc = window.benchDoc;
         const times = [];
         let probing = true, longestProbe = 0;
         const probe = (async () => {
           while (probing) {
             const start = performance.now();
             await shell.appDataDir();
             longestProbe = Math.max(longestProbe, performance.now() - start);
             await new Promise((resolve) => setTimeout(resolve, 1));
           }
         })();
         for (let i = 0; i < arguments[0]; i++) {
           doc.settings.businessName = "Atelier " + Math.random();
           const text = JSON.stringify(doc);
           const start = performance.now();
           await shell.invoke("write_persisted_app_state", { appStateJson: text });
           times.push(performance.now() - start);
         }
         probing = false;
         await probe;
         return { times, longestProbe };`,
        count,
      );
    await save(3); // warm-up
    const cpuBefore = mainThreadCpuMs(pid);
    const { times, longestProbe } = await save(SAVES);
    const cpuPerSave = (mainThreadCpuMs(pid) - cpuBefore) / SAVES;
    return { bytes, saveMs: median(times), cpuPerSave, longestProbe };
  } finally {
    await app.stop();
    profile.remove();
  }
}

// The store benchmark's three runs of the bare upsert of a changed 1 MiB text: min, median, max.
function bareUpsertMs(storeBench) {
  const out = execFileSync(storeBench, ["--benchmark_filter=BM_BareSqliteUpsert/1048576/", "--benchmark_format=json"], {
    encoding: "utf8",
  });
  const of = (name) => JSON.parse(out).benchmarks.find((b) => b.aggregate_name === name).real_time / 1000;
  return ["min", "median", "max"].map(of); // microseconds to milliseconds
}

const runs = [];
for (let i = 0; i < 3; i++) runs.push(await oneRun());
console.log(`Save of a ${runs[0].bytes}-byte document from the page, ${SAVES} saves per run, 3 runs (median of each run):`);
console.log(`  page call to reply:                 ${spread(runs.map((r) => r.saveMs))} ms`);
console.log(`  main-thread CPU per save:           ${spread(runs.map((r) => r.cpuPerSave), 2)} ms`);
console.log(`  longest shell-call wait during saves: ${spread(runs.map((r) => r.longestProbe))} ms`);
if (process.argv[2]) {
  const bare = bareUpsertMs(process.argv[2]);
  console.log(`  bare SQLite upsert, 1 MiB changed text: ${spread(bare, 2)} ms`);
  console.log(`  ratio save/bare (medians):          ${(median(runs.map((r) => r.saveMs)) / median(bare)).toFixed(2)}`);
}
