// A whole save from the page in the real window: the page calls
// invoke("write_persisted_app_state") with a changed ~1 MiB document and the revision its last
// save answered (as the page's autosave does, so the host checks the stored row before it
// writes), and waits for the reply. Each save changes the text's length (the business name
// grows or shrinks), as a real edit does. Beside it: the CPU the window's main thread spends
// per save, and the waits of a call answered by that thread while saves run (a bound on how
// long it was busy in one stretch).
// The window's main thread is also watched from inside (QUORIX_TELU_MAIN_LOOP_PROBE: a 1 ms timer
// on its loop writes down every stretch it could not run): the longest stretch while the saves
// run, in wall time and in the thread's CPU time. Those saves come back to back, so they meet
// memory the window has just used; the page's autosave comes after a pause, by which time WebKit
// and the heap have given that memory back. So a few saves also come each after such a pause
// (cold saves), and their longest stretches are printed beside the warm ones.
// The same for the page's reads of the stored text (the road of the page's own read).
// Three runs, each a fresh application, for each document: the ~1 MiB sample, the business
// at 1,000 invoices, two years in (3,000), at 10,000 and at 20,000, and the heavy business
// (10,000 invoices of 1 to 40 long lines, about 28 MB; business-document.mjs), each
// figure printed beside the document's size so a reader sees how the save grows; last, the
// growth per MB from 1,000 to 20,000 invoices beside the bare upsert's. The comparison, run after each window closes: a bare
// SQLite upsert of the same text, changed the same way, on the same database file
// (store_bench --document --database), when the store_bench binary is given.
// Leaves out: the front end's own serialisation of the document (see the vitest bench); the
// page's texts are made before the timed saves.
// Usage (under a display): node window-save.mjs [store_bench binary]
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { loadavg } from "node:os";
import { join } from "node:path";
import { inPage, launchApp, makeProfile } from "../harness.mjs";
import { businessDocument, describeDocument, heavyBusinessDocument } from "./business-document.mjs";
import { sampleDocument } from "./sample-document.mjs";
import { mainThreadCpuMs, median, spread } from "./stats.mjs";

const SAVES = 30;
const LARGE_SAVES = 10; // a document over 4 MB: every text is made in the page before the saves
const HEAVY_SAVES = 5; // over 20 MB
const INVOICES = 1280; // about 1 MiB of text
const STRETCH_GOAL_MS = 5;
const MAIN_STRETCH_GOAL_MS = 8;
const RATIO_GOAL = 2;
const COLD_SAVES = 8;
const COLD_PAUSE_MS = 1500; // the autosave waits 900 ms after the last edit, typing pauses more

// The probe's stretches (end in CLOCK_MONOTONIC ms, length, CPU) that ended between two
// instants of process.hrtime (the same clock on Linux).
function stretchesBetween(file, from, to) {
  if (!existsSync(file)) return [];
  return readFileSync(file, "utf8")
    .split("\n")
    .filter(Boolean)
    .map((line) => line.split(" ").map(Number))
    .filter(([end]) => end >= from && end <= to)
    .map(([, wall, cpu]) => ({ wall, cpu }));
}
const monotonicMs = () => Number(process.hrtime.bigint()) / 1e6;
const longest = (stretches, key) => Math.max(0, ...stretches.map((t) => t[key]));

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
    const args = { appStateJson: text, baseRevision: window.benchRevision };
    const reply = await shell.invoke("write_persisted_app_state", args);
    times.push(performance.now() - start);
    if (!reply.saved) throw new Error("a save from the revision last saved was refused as stale");
    window.benchRevision = reply.revision;
  }
  probing = false;
  await probe;
  window.benchLast = texts[texts.length - 1];
  return { times, waits };`;

// The page's reads of the stored document, by the road the page's own read takes (the body of a
// POST's reply), one after the other. Answers each read's time; the text is checked whole.
const READ_IN_PAGE = `
  const times = [];
  for (let i = 0; i < arguments[0]; i++) {
    const start = performance.now();
    const { text } = await __QUORIX_SHELL__.invoke("read_persisted_app_state");
    times.push(performance.now() - start);
    if (text !== window.benchLast) throw new Error("the read did not answer the last text saved");
  }
  return times;`;

// The stack's floor for the same trip: the same text posted the same way to a command the host
// does not have. The window reads the whole body and checks it is UTF-8, as for a save, then
// refuses it: the page-to-host carriage and the reply, with nothing parsed or stored.
const CARRY_IN_PAGE = `
  const text = window.benchLast;
  const header = JSON.stringify({ cmd: "bench_carry_only", args: {}, textArg: "appStateJson" });
  const times = [];
  for (let i = 0; i < arguments[0]; i++) {
    const start = performance.now();
    const response = await fetch("app://localhost/command", { method: "POST", body: header + "\\n" + text });
    await response.text();
    if (response.ok) throw new Error("the carry-only call was answered as a command");
    times.push(performance.now() - start);
  }
  return times;`;

async function oneRun(storeBench, document, saves) {
  const profile = makeProfile();
  const probeFile = join(profile.home, "main-loop-probe.txt");
  try {
    const app = await launchApp(profile, { QUORIX_TELU_MAIN_LOOP_PROBE: probeFile });
    let result;
    try {
      await app.driver.manage().setTimeouts({ script: 300_000 }); // a loaded machine is slow, not wrong
      const pid = app.appPid();
      // The revision stored now, read as the page reads it at its start: the first save's base.
      await inPage(
        app.driver,
        `window.benchDoc = arguments[0]; window.benchEdits = 0;
         window.benchRevision = (await __QUORIX_SHELL__.invoke("read_persisted_app_state")).revision;`,
        document,
      );
      await inPage(app.driver, SAVE_IN_PAGE, 3); // warm-up
      const cpuBefore = mainThreadCpuMs(pid);
      const from = monotonicMs();
      const { times, waits } = await inPage(app.driver, SAVE_IN_PAGE, saves);
      const stretches = stretchesBetween(probeFile, from, monotonicMs());
      const cpuPerSave = (mainThreadCpuMs(pid) - cpuBefore) / saves;
      const carryFrom = monotonicMs();
      const carry = await inPage(app.driver, CARRY_IN_PAGE, saves);
      const carryStretches = stretchesBetween(probeFile, carryFrom, monotonicMs());
      const readFrom = monotonicMs();
      const reads = await inPage(app.driver, READ_IN_PAGE, saves);
      const readStretches = stretchesBetween(probeFile, readFrom, monotonicMs());
      const cold = [];
      for (let i = 0; i < COLD_SAVES; i++) {
        await new Promise((resolve) => setTimeout(resolve, COLD_PAUSE_MS));
        const coldFrom = monotonicMs();
        const { times } = await inPage(app.driver, SAVE_IN_PAGE, 1);
        const coldStretches = stretchesBetween(probeFile, coldFrom, monotonicMs());
        cold.push({ ms: times[0], wall: longest(coldStretches, "wall"), cpu: longest(coldStretches, "cpu") });
      }
      // Taken after the measure: the window's main thread hands WebDriver a script's result,
      // which for a text of many MiB holds it far longer than any save.
      const last = await inPage(app.driver, `return window.benchLast;`);
      result = {
        bytes: Buffer.byteLength(last),
        saveMs: median(times),
        carryMs: median(carry),
        cpuPerSave,
        longestWait: Math.max(...waits),
        waitsOver: waits.filter((w) => w > STRETCH_GOAL_MS).length,
        probes: waits.length,
        stretchWall: longest(stretches, "wall"),
        stretchCpu: longest(stretches, "cpu"),
        carryStretchCpu: longest(carryStretches, "cpu"),
        readMs: median(reads),
        readStretchWall: longest(readStretches, "wall"),
        readStretchCpu: longest(readStretches, "cpu"),
        readStretchesOver: readStretches.filter((t) => t.wall > MAIN_STRETCH_GOAL_MS).length,
        stretchesOver: stretches.filter((t) => t.wall > MAIN_STRETCH_GOAL_MS).length,
        cold,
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
  ...[1000, 3000, 10000, 20000].map((invoices) => {
    const document = businessDocument({ invoices });
    return { document, name: describeDocument(document) };
  }),
];
const heavy = heavyBusinessDocument();
documents.push({ document: heavy, name: `the heavy business: ${describeDocument(heavy)}`, apart: true });
const growth = [];
for (const { document, name, apart } of documents) {
  const runs = [];
  const length = JSON.stringify(document).length;
  const saves = length > 20_000_000 ? HEAVY_SAVES : length > 4_000_000 ? LARGE_SAVES : SAVES;
  for (let i = 0; i < 3; i++) runs.push(await oneRun(process.argv[2], document, saves));
  if (name !== `${INVOICES} sample invoices` && !apart) growth.push(runs);
  console.log(
    `Save of a ${runs[0].bytes}-byte document (${name}) from the page (each save changes the text's length),`,
  );
  console.log(
    `${saves} saves per run, 3 runs (median of each run); load ${loadavg()[0].toFixed(1)} moves every figure:`,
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
  console.log(
    `  longest main-loop stretch (warm):      ${spread(runs.map((r) => r.stretchWall))} ms wall, ${spread(
      runs.map((r) => r.stretchCpu),
    )} ms CPU (goal at most ${MAIN_STRETCH_GOAL_MS}); over it: ${runs.map((r) => r.stretchesOver).join(", ")}`,
  );
  const cold = runs.flatMap((r) => r.cold);
  console.log(
    `  cold saves, each after ${COLD_PAUSE_MS} ms idle (${cold.length} in all): page call to reply ${spread(
      cold.map((c) => c.ms),
    )} ms`,
  );
  console.log(
    `    longest main-loop stretch per save:  ${spread(cold.map((c) => c.wall))} ms wall, ${spread(
      cold.map((c) => c.cpu),
    )} ms CPU; over ${MAIN_STRETCH_GOAL_MS} ms: ${cold.filter((c) => c.wall > MAIN_STRETCH_GOAL_MS).length} of ${cold.length}`,
  );
  console.log(`  read of the stored text, page call to reply: ${spread(runs.map((r) => r.readMs))} ms`);
  console.log(
    `    longest main-loop stretch in reads:  ${spread(runs.map((r) => r.readStretchWall))} ms wall, ${spread(
      runs.map((r) => r.readStretchCpu),
    )} ms CPU (goal at most ${MAIN_STRETCH_GOAL_MS}); over it: ${runs.map((r) => r.readStretchesOver).join(", ")}`,
  );
  console.log(`  the same text carried, nothing stored:  ${spread(runs.map((r) => r.carryMs))} ms (the stack's floor)`);
  console.log(`    its longest main-loop stretch:       ${spread(runs.map((r) => r.carryStretchCpu))} ms CPU`);
  if (process.argv[2]) {
    const bare = runs.map((r) => r.bare.median);
    console.log(`  bare SQLite upsert, same text and file: ${spread(bare, 2)} ms (median of each run)`);
    const ratios = runs.map((r) => r.saveMs / r.bare.median);
    console.log(`  ratio save / bare (each run):           ${spread(ratios, 2)} (goal at most ${RATIO_GOAL})`);
    const beyondCarry = runs.map((r) => (r.saveMs - r.carryMs) / r.bare.median);
    console.log(`  (save - carriage) / bare (each run):    ${spread(beyondCarry, 2)}`);
  }
}
// Growth from the smallest business document to the largest: milliseconds per MB of text added,
// run by run (the n-th run of one size beside the n-th of the other).
if (process.argv[2] && growth.length >= 2) {
  const small = growth[0];
  const large = growth[growth.length - 1];
  const perMb = (pick) => small.map((s, i) => (pick(large[i]) - pick(s)) / ((large[i].bytes - s.bytes) / 1e6));
  const save = perMb((r) => r.saveMs);
  const bare = perMb((r) => r.bare.median);
  console.log(`Growth from ${small[0].bytes} to ${large[0].bytes} bytes, per MB added (3 runs):`);
  console.log(`  save from the page: ${spread(save, 2)} ms/MB; bare upsert: ${spread(bare, 2)} ms/MB`);
  console.log(
    `  ratio (each run): ${spread(
      save.map((v, i) => v / bare[i]),
      2,
    )} (goal at most ${RATIO_GOAL})`,
  );
}
