// The desktop around the window in tests: its X11 window, what a window manager or the user
// does to it, what the display shows, dialogs read through the accessibility bus, and the
// processes a run leaves.
import { execFileSync, spawn } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { waitFor } from "./harness.mjs";
import { onOwnSessionBus } from "./session-bus.mjs";

const helpers = join(dirname(fileURLToPath(import.meta.url)), "desktop");
// Debian's own Python, with its gi and Xlib modules.
const python = "/usr/bin/python3";

/** The X11 id of the window the process shows. */
export function windowIdOf(pid) {
  return waitFor(
    () => {
      try {
        return execFileSync("xdotool", ["search", "--onlyvisible", "--pid", String(pid), "--name", "^Quorix Telu$"], {
          encoding: "utf8",
        }).split("\n")[0];
      } catch {
        return null; // not shown yet
      }
    },
    10_000,
    "the window on the display",
  );
}

/** Where a window lies on the screen, and its size. */
export function windowGeometry(windowId) {
  const geometry = execFileSync("xdotool", ["getwindowgeometry", "--shell", windowId], { encoding: "utf8" });
  const [x, y, width, height] = ["X", "Y", "WIDTH", "HEIGHT"].map((key) =>
    Number(new RegExp(`^${key}=(-?\\d+)$`, "m").exec(geometry)[1]),
  );
  return { x, y, width, height };
}

/**
 * What the display shows in a rectangle of the screen, as a PNG file: the window's own pixels as
 * the X server holds them, whatever WebKit believes it painted.
 */
export function grabScreen({ x, y, width, height }, file) {
  execFileSync(python, [join(helpers, "screen-grab.py"), String(x), String(y), String(width), String(height), file]);
}

/** Asks the window to close, as its close button does. */
export function requestClose(windowId) {
  execFileSync(python, [join(helpers, "x11.py"), "close", windowId]);
}

/** Takes the keyboard focus away from every window. */
export function unfocusWindows() {
  execFileSync(python, [join(helpers, "x11.py"), "unfocus"]);
}

/** The id of the window that has the keyboard focus (the root window when none has). */
export function focusedWindowId() {
  return execFileSync(python, [join(helpers, "x11.py"), "focused"], { encoding: "utf8" }).trim();
}

export function isRunning(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(") ") + 2)[0] !== "Z";
  } catch {
    return false;
  }
}

/** Waits until the process has ended; answers how long that took in ms. */
export async function waitForExit(pid, timeoutMs) {
  const start = Date.now();
  await waitFor(() => !isRunning(pid), timeoutMs, `process ${pid} to end`);
  return Date.now() - start;
}

/**
 * Starts a program with the profile's environment on a session bus of its own with
 * accessibility on, reads the texts of the first dialog it shows, presses the dialog's button of
 * that name and waits for the program to end. Answers { texts, status, log } (log: what the
 * program and the bus wrote on standard error).
 */
export function readDialogOf(command, args, profile, button = "Fermer") {
  const { NO_AT_BRIDGE: _, ...accessibleEnv } = { ...process.env, ...profile.env };
  const bus = onOwnSessionBus(profile.home, [python, join(helpers, "read-dialog.py"), button, command, ...args]);
  return new Promise((resolve, reject) => {
    const reader = spawn(bus.argv[0], bus.argv.slice(1), {
      env: { ...accessibleEnv, ...bus.env },
      stdio: ["ignore", "pipe", "pipe"],
      detached: true,
    });
    let out = "";
    let err = "";
    reader.stdout.on("data", (chunk) => (out += chunk));
    reader.stderr.on("data", (chunk) => (err += chunk));
    reader.once("error", reject);
    reader.once("exit", () => {
      try {
        process.kill(-reader.pid, "SIGKILL"); // whatever the bus started and left
      } catch {
        // already gone
      }
      try {
        // The last line: services the bus starts may write to the same output first.
        resolve({ ...JSON.parse(out.trim().split("\n").at(-1)), log: err });
      } catch {
        reject(new Error(`the dialog reader answered ${JSON.stringify(out)}\n${err}`));
      }
    });
  });
}

/**
 * The controls of the window's page as a screen reader finds them, read through the accessibility
 * bus on the window's own session bus (the window started with its accessibility bridge): those
 * of the dialog shown, else the page's. Answers { scope: the dialog's name or null, controls:
 * [{ role, name, text, states }] } in page order.
 */
export function readPageControls(appPid) {
  return JSON.parse(readOnBusOf(appPid, "read-fields.py"));
}

/** Runs one of the accessibility readers on the session bus of the program `appPid`. */
function readOnBusOf(appPid, reader, ...args) {
  const environment = readFileSync(`/proc/${appPid}/environ`, "utf8").split("\0");
  const bus = environment.find((entry) => entry.startsWith("DBUS_SESSION_BUS_ADDRESS="));
  if (!bus) throw new Error("the window runs on no session bus of its own");
  return execFileSync(python, [join(helpers, reader), String(appPid), ...args], {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus.slice(bus.indexOf("=") + 1) },
    encoding: "utf8",
  });
}

/** Processes whose environment holds NAME=VALUE: what a test run started and left running. */
export function processesMarked(name, value) {
  const marker = Buffer.from(`${name}=${value}\0`);
  const found = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry) || Number(entry) === process.pid || !isRunning(entry)) continue;
    try {
      if (readFileSync(`/proc/${entry}/environ`).includes(marker)) {
        found.push(`${entry} ${readFileSync(`/proc/${entry}/cmdline`, "utf8").replaceAll("\0", " ").trim()}`);
      }
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return found;
}

/**
 * Pings the window as a window manager does to tell a hung one: its main thread answers. Until
 * stop() is called; stop() answers the round trips in ms.
 */
export function pingWindow(windowId) {
  const pinger = spawn(python, [join(helpers, "x11.py"), "ping", windowId], { stdio: ["pipe", "pipe", "inherit"] });
  let out = "";
  pinger.stdout.on("data", (chunk) => (out += chunk));
  const ended = new Promise((resolve) => pinger.once("exit", resolve));
  return {
    async stop() {
      pinger.stdin.end();
      await ended;
      return JSON.parse(out);
    },
  };
}

/**
 * Drops the accessibility bus address an earlier program left on the display, so that the next
 * program started with its accessibility bridge starts a bus on its own session bus.
 */
export function forgetAccessibilityBus() {
  execFileSync(python, [join(helpers, "x11.py"), "forget-a11y-bus"]);
}

/** Runs xdotool and returns what it printed. */
export function xdotool(...args) {
  return execFileSync("xdotool", args, { encoding: "utf8" }).trim();
}

// GTK's print dialog speaks the program's language (French; English where the French catalog
// is missing).
const PRINT_DIALOG_NAMES = ["Imprimer", "Print"];

/** The X11 id of GTK's print dialog on the display, or null while none is shown. */
export function printDialog() {
  try {
    return xdotool("search", "--onlyvisible", "--name", "^(Imprimer|Print)$").split("\n")[0] || null;
  } catch {
    return null; // xdotool exits 1 when nothing matches
  }
}

/**
 * Presses the print dialog's print button, through the accessibility bus, once it can be pressed:
 * the dialog fills its printer list as it opens and keeps the button insensitive until it has
 * selected the printer it was preset to, and can make it insensitive again meanwhile. The look and
 * the press are one step, so a press never meets the button insensitive. The program `appPid` runs
 * with its accessibility bridge.
 */
export async function acceptPrintDialog(dialog, appPid) {
  if (!PRINT_DIALOG_NAMES.includes(xdotool("getwindowname", dialog))) {
    throw new Error(`an unknown print dialog: ${xdotool("getwindowname", dialog)}`);
  }
  await waitFor(
    () => JSON.parse(readOnBusOf(appPid, "print-button.py", "--press")).pressed,
    60_000,
    "the print dialog's print button pressed once it can be",
  );
}

/** Ends a process started in a group of its own, with everything it started, and waits for it. */
export async function endProcessGroup(child) {
  try {
    process.kill(-child.pid, "SIGKILL");
  } catch {
    // already gone
  }
  await new Promise((resolve) =>
    child.exitCode !== null || child.signalCode ? resolve() : child.once("exit", resolve),
  );
}
