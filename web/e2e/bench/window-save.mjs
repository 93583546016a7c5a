// A whole save from the page in the real window: the page calls
// invoke("write_persisted_app_state") with a changed ~1 MiB document and waits for the reply.
// Each save changes the text's length (the business name grows or shrinks), as a real edit
// does. Beside it: the CPU the window's main thread spends per save, and the waits of a call
// answered by that thread while saves run (a bound on how long it was busy in one stretch).
// Three runs, each a fresh application, for each document: the ~1 MiB sample, and the business
// two years in (3,000 invoices) and at 10,000 (business-document.mjs), each figure printed
// beside the document's size so a reader sees how the save grows. The comparison, run after each window closes: a bare
// SQLite upsert of the same text, changed the same way, on the same database file
// (store_bench --document --database), when the store_bench binary is given.
// Leaves out: the front end's own serialisation of the document (see the vitest bench); the
// page's texts are made before the timed saves.
// Usage (under a display): node window-save.mjs [store_bench binary]
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import { loadavg } from "node:os";
import { join } from "node:path";
import { inPage, launchApp, makeProfile } from "../harness.mjs";
import { businessDocument, describeDocument } from "./business-document.mjs";
import { sampleDocument } from "./sample-document.mjs";
import { mainThreadCpuMs, median, spread } from "./stats.mjs";

const SAVES = 30;
const INVOICES = 1280; // about 1 MiB of text
const STRETCH_GOAL_MS = 5;
const RATIO_GOAL = 2;

// The page's saves: texts made first (the edit as store_bench's), then saved one after the
// other while a probe keeps calling the main thread. Answers the save times and probe waits.
const SAVE_IN_PAGE = `
  const shell = __QUORIX_SHELL__;
  const doc = window.benchDoc;
  const texts = [];
  for (let i = 0; i < arguments[0]; i++) {
    const edit = ++window.benchEdits;
    doc.settings.businessName = "Atelier " + edit + "*".repeat(edit % 7);
    texts.push(JSON.stringify(doc));
  }
  const times = [];
  const waits = [];
  let probing = true;
  const probe = (async () => {
    while (probing) {
      const start = performance.now();
      await shell.appDataDir();
      waits.push(performance.now() - start);
      await new Promise((resolve) => setTimeout(resolve, 1));
    }
  })();
  for (const text of texts) {
    const start = performance.now();
    await shell.invoke("write_persisted_app_state", { appStateJson: text });
    times.push(performance.now() - start);
  }
  probing = false;
  await probe;
  return { times, waits, last: texts[texts.length - 1] };`;

async function oneRun(storeBench, document) {
  const profile = makeProfile();
  try {
    const app = await launchApp(profile);
    let result;
    try {
      await app.driver.manage().setTimeouts({ script: 300_000 }); // a loaded machine is slow, not wrong
      const pid = app.appPid();
      await inPage(app.driver, `window.benchDoc = arguments[0]; window.benchEdits = 0;`, document);
      await inPage(app.driver, SAVE_IN_PAGE, 3); // warm-up
      const cpuBefore = mainThreadCpuMs(pid);
      const { times, waits, last } = await inPage(app.driver, SAVE_IN_PAGE, SAVES);
      const cpuPerSave = (mainThreadCpuMs(pid) - cpuBefore) / SAVES;
      result = {
        bytes: Buffer.byteLength(last),
        saveMs: median(times),
        cpuPerSave,
        longestWait: Math.max(...waits),
        waitsOver: waits.filter((w) => w > STRETCH_GOAL_MS).length,
        probes: waits.length,
        last,
      };
    } finally {
      await app.stop();
    }
    if (storeBench) result.bare = bareUpsertMs(storeBench, profile, result.last);
    return result;
  } finally {
    profile.remove();
  }
}

// The bare upsert of the page's last text, changed the same way, on the window's own database
// file: min, median and max of store_bench's three runs, in milliseconds.
function bareUpsertMs(storeBench, profile, text) {
  const document = join(profile.home, "document.json");
  writeFileSync(document, text);
  const out = execFileSync(
    storeBench,
    [`--document=${document}`, `--database=${join(profile.appDataDir, "pelmacori.db")}`, "--benchmark_format=json"],
    { encoding: "utf8" },
  );
  const of = (name) => JSON.parse(out).benchmarks.find((b) => b.aggregate_name === name).real_time / 1000;
  return { min: of("min"), median: of("median"), max: of("max") };
}

const documents = [
  { document: sampleDocument({ invoices: INVOICES }), name: `${INVOICES} sample invoices` },
  ...[3000, 10000].map((invoices) => {
    const document = businessDocument({ invoices });
    return { document, name: describeDocument(document) };
  }),
];
for (const { document, name } of documents) {
  const runs = [];
  for (let i = 0; i < 3; i++) runs.push(await oneRun(process.argv[2], document));
  console.log(
    `Save of a ${runs[0].bytes}-byte document (${name}) from the page (each save changes the text's length),`,
  );
  console.log(
    `${SAVES} saves per run, 3 runs (median of each run); load ${loadavg()[0].toFixed(1)} moves every figure:`,
  );
  console.log(`  page call to reply:                    ${spread(runs.map((r) => r.saveMs))} ms`);
  console.log(
    `  window main-thread CPU per save:       ${spread(
      runs.map((r) => r.cpuPerSave),
      2,
    )} ms`,
  );
  console.log(
    `  longest wait of a main-thread call:    ${spread(runs.map((r) => r.longestWait))} ms (goal at most ${STRETCH_GOAL_MS})`,
  );
  console.log(
    `  main-thread calls waiting over ${STRETCH_GOAL_MS} ms:   ${runs.map((r) => `${r.waitsOver} of ${r.probes}`).join(", ")}`,
  );
  if (process.argv[2]) {
    const bare = runs.map((r) => r.bare.median);
    console.log(`  bare SQLite upsert, same text and file: ${spread(bare, 2)} ms (median of each run)`);
    const ratios = runs.map((r) => r.saveMs / r.bare.median);
    console.log(`  ratio save / bare (each run):           ${spread(ratios, 2)} (goal at most ${RATIO_GOAL})`);
  }
}
