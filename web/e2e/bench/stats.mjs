// Small helpers shared by the window benchmarks.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { By } from "selenium-webdriver";

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

export function spread(values, digits = 1) {
  const f = (v) => v.toFixed(digits);
  return `min ${f(Math.min(...values))} / median ${f(median(values))} / max ${f(Math.max(...values))}`;
}

// CPU time the process's main thread has used so far, in milliseconds (nanosecond counter).
export function mainThreadCpuMs(pid) {
  return Number(readFileSync(`/proc/${pid}/task/${pid}/schedstat`, "utf8").split(" ")[0]) / 1e6;
}

/** First, median and max of a list of milliseconds, to a tenth. */
export function summary(values) {
  const tenth = (v) => Math.round(v * 10) / 10;
  return {
    first: tenth(values[0]),
    median: tenth(median(values)),
    max: tenth(Math.max(...values)),
    runs: values.length,
  };
}

// In the page: resolves once the frame after the current one has been painted.
export const PAINTED = `const painted = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));`;

// What one frame costs the web view with nothing changed: the floor under every painted figure.
export function idleFrames(driver, inPage) {
  return inPage(
    driver,
    `${PAINTED}
     const times = [];
     for (let run = 0; run < 10; run++) {
       const start = performance.now();
       await painted();
       times.push(performance.now() - start);
     }
     return times;`,
  );
}

// The web process that runs the page's script, a child of the application's process.
export function webProcessPid(applicationPid) {
  const children = execFileSync("ps", ["-o", "pid=,comm=", "--ppid", String(applicationPid)], { encoding: "utf8" });
  const line = children.split("\n").find((l) => l.trim().split(/\s+/)[1]?.startsWith("WebKitWebProc"));
  if (!line) throw new Error("the web process was not found");
  return Number(line.trim().split(/\s+/)[0]);
}

/**
 * Types each key into the field `inputSelector` and times, for each, from its key-down until
 * the element `watchedSelector` changed (`shown`) and until the next frame after the input
 * (`painted`). Returns the two lists (`shown` only for keys that changed the element) and the
 * number of keys timed.
 */
export async function timeKeyPresses(driver, inputSelector, watchedSelector, keys) {
  await driver.executeScript(
    `${PAINTED}
     window.__keyTimes = [];
     const field = document.querySelector(arguments[0]);
     const watched = document.querySelector(arguments[1]);
     let start = 0;
     let shown = 0;
     field.addEventListener("keydown", () => { start = performance.now(); shown = 0; });
     new MutationObserver(() => { if (!shown) shown = performance.now(); })
       .observe(watched, { childList: true, characterData: true, subtree: true, attributes: true });
     field.addEventListener("input", () => {
       painted().then(() => window.__keyTimes.push({ shown: shown && shown - start, painted: performance.now() - start }));
     });`,
    inputSelector,
    watchedSelector,
  );
  const field = await driver.findElement(By.css(inputSelector));
  for (const key of keys) {
    await field.sendKeys(key);
    await driver.sleep(60);
  }
  const times = await driver.executeScript("return window.__keyTimes");
  const updated = times.filter((entry) => entry.shown > 0);
  return {
    shown: updated.map((entry) => entry.shown),
    painted: times.map((entry) => entry.painted),
    keys: times.length,
  };
}
