// Small helpers shared by the window benchmarks.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

export function spread(values, digits = 1) {
  const f = (v) => v.toFixed(digits);
  return `min ${f(Math.min(...values))} / median ${f(median(values))} / max ${f(Math.max(...values))}`;
}

// The application's own process under WebKitWebDriver (its child named quorix-telu).
export function appPid(driverPid) {
  const children = execFileSync("ps", ["-o", "pid=,comm=", "--ppid", String(driverPid)], { encoding: "utf8" });
  const line = children.split("\n").find((l) => (l.trim().split(/\s+/)[1] ?? "").startsWith("quorix-telu"));
  if (!line) throw new Error("the application's process was not found");
  return Number(line.trim().split(/\s+/)[0]);
}

// CPU time the process's main thread has used so far, in milliseconds (nanosecond counter).
export function mainThreadCpuMs(pid) {
  return Number(readFileSync(`/proc/${pid}/task/${pid}/schedstat`, "utf8").split(" ")[0]) / 1e6;
}

/** First, median and max of a list of milliseconds, to a tenth. */
export function summary(values) {
  const tenth = (v) => Math.round(v * 10) / 10;
  return { first: tenth(values[0]), median: tenth(median(values)), max: tenth(Math.max(...values)), runs: values.length };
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
