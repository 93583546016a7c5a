// Starts the real application under WebKitWebDriver, each run with its own temporary home,
// and drives it with selenium-webdriver. The display comes from xvfb-run around the tests.
import { spawn } from "node:child_process";
import {
  chmodSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  readlinkSync,
  realpathSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Builder, Key } from "selenium-webdriver";
import { onOwnSessionBus } from "./session-bus.mjs";

export const APP_ORIGIN = "app://localhost";
export const appBinary = process.env.QT_APP_BINARY;
export const webDist = process.env.QT_WEB_DIST;
if (!appBinary) throw new Error("QT_APP_BINARY must name the built application");

/**
 * A port nobody listens on right now, below the range the kernel hands out to outgoing
 * connections: a port from that range (what listening on port 0 gives) can be taken by any test's
 * client socket before the server binds it, which then fails with "Address already in use".
 */
export async function freePort() {
  const [outgoingLow] = readFileSync("/proc/sys/net/ipv4/ip_local_port_range", "utf8").split(/\s+/).map(Number);
  const top = Math.max(20001, (outgoingLow || 32768) - 1);
  for (;;) {
    const port = 20000 + Math.floor(Math.random() * (top - 20000));
    if (await listensFreely(port)) return port;
  }
}

function listensFreely(port) {
  return new Promise((resolve) => {
    const server = createServer();
    server.once("error", () => resolve(false));
    server.listen(port, "0.0.0.0", () => server.close(() => resolve(true)));
  });
}

/**
 * Waits until a dialog just opened holds the focus. Its key trap moves the focus in a moment
 * after the dialog shows; a field given keys before then loses the focus to it (WebKitWebDriver
 * then says "Element is not focusable"). A user sees the dialog before clicking into it.
 */
export function dialogFocused(driver, timeoutMs = 10_000) {
  return driver.wait(
    () => driver.executeScript(`return document.activeElement?.closest('[role="dialog"]') != null`),
    timeoutMs,
    "the dialog's first focus",
  );
}

/** Polls until the condition gives a truthy value, and returns that value. */
export async function waitFor(condition, timeoutMs, what) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// A user profile: HOME and the XDG folders, kept across restarts until removed. `accessible`
// starts the window with its accessibility bridge, as on a desktop where a screen reader runs.
export function makeProfile({ accessible = false } = {}) {
  const home = mkdtempSync(join(tmpdir(), "quorix-telu-e2e-"));
  return {
    home,
    dataHome: join(home, "data"),
    appDataDir: join(home, "data", "com.pelmacori.desktop"),
    env: {
      HOME: home,
      XDG_DATA_HOME: join(home, "data"),
      XDG_CONFIG_HOME: join(home, "config"),
      XDG_CACHE_HOME: join(home, "cache"),
      NO_AT_BRIDGE: accessible ? "0" : "1",
    },
    remove: () => rmSync(home, { recursive: true, force: true }),
  };
}

// Launches the application for a profile; returns the driver and a stop function. The driver,
// the window and everything they start (the web view's processes, the accessibility bus) run
// on a session bus of their own, in one process group that stop() ends whole. `openFiles`
// lowers the group's limit of open files.
export async function launchApp(profile, extraEnv = {}, { openFiles } = {}) {
  const port = await freePort();
  const output = [];
  const bus = onOwnSessionBus(profile.home, ["WebKitWebDriver", `--port=${port}`, "--host=127.0.0.1"]);
  const command = bus.argv;
  if (openFiles) command.unshift("prlimit", `--nofile=${openFiles}`);
  // A process group of its own: the application it starts inherits its output pipes, so a
  // failed start must end the whole group or the test runner waits on those pipes forever.
  const driverProcess = spawn(command[0], command.slice(1), {
    env: { ...process.env, ...profile.env, ...extraEnv, ...bus.env },
    stdio: ["ignore", "pipe", "pipe"],
    detached: true,
  });
  const endDriverGroup = () => {
    try {
      process.kill(-driverProcess.pid, "SIGKILL");
    } catch {
      // already gone
    }
    process.off("exit", endDriverGroup);
  };
  // A script that ends without stop() (an uncaught error in a benchmark) still ends the group.
  process.on("exit", endDriverGroup);
  driverProcess.stdout.on("data", (chunk) => output.push(String(chunk)));
  driverProcess.stderr.on("data", (chunk) => output.push(String(chunk)));
  const url = `http://127.0.0.1:${port}`;
  await waitFor(
    async () => {
      try {
        return (await fetch(`${url}/status`)).ok;
      } catch {
        return false;
      }
    },
    30_000,
    "WebKitWebDriver",
  );

  let driver;
  try {
    driver = await new Builder()
      .usingServer(url)
      .withCapabilities({
        browserName: "quorix-telu",
        "webkitgtk:browserOptions": { binary: appBinary, args: ["--automation"] },
      })
      .build();
    await driver.manage().setTimeouts({ pageLoad: 10_000, script: 10_000 });
    await driver.get(`${APP_ORIGIN}/`);
    await waitForFrame(driver);
  } catch (error) {
    await driver?.quit().catch(() => {});
    endDriverGroup();
    throw new Error(`${error.name}: ${error.message}\n--- driver output ---\n${output.join("")}`);
  }

  const stop = async () => {
    try {
      // A window the test closed itself has already ended the session.
      if (appProcessIn(driverProcess.pid) !== null) await driver.quit();
    } finally {
      endDriverGroup();
      await new Promise((resolve) =>
        driverProcess.exitCode !== null ? resolve() : driverProcess.once("exit", resolve),
      );
    }
  };
  return { driver, stop, output, driverPid: driverProcess.pid, appPid: () => appProcessIn(driverProcess.pid) };
}

/** The running application's process (or another program's) in a process group, or null once it has ended. */
export function appProcessIn(groupId, program = appBinary) {
  const binary = realpathSync(program);
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      // Fields after the command's closing parenthesis: state, parent, group.
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const [state, , group] = stat.slice(stat.lastIndexOf(") ") + 2).split(" ");
      if (Number(group) === groupId && state !== "Z" && readlinkSync(`/proc/${entry}/exe`) === binary) {
        return Number(entry);
      }
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return null;
}

export function waitForFrame(driver) {
  return driver.wait(
    async () => driver.executeScript("return document.querySelector('#root .app-nav') !== null"),
    30_000,
    "the page's frame",
  );
}

/**
 * The focused element's box once it stopped moving: the same across two animation frames, so a
 * smooth scroll towards it has ended (it runs as long as the machine takes to draw it).
 */
export function focusedBoxAtRest(driver) {
  return inPage(
    driver,
    `const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
     const box = () => {
       const { top, left, bottom, right } = document.activeElement.getBoundingClientRect();
       return { top, left, bottom, right };
     };
     let last = box();
     for (;;) {
       await frame();
       await frame();
       const now = box();
       if (JSON.stringify(now) === JSON.stringify(last)) return now;
       last = now;
     }`,
  );
}

// Runs an async function body in the page and returns its result (or throws its message).
export async function inPage(driver, body, ...args) {
  const outcome = await driver.executeScript(
    `const run = async (...args) => { ${body} };
     return run(...arguments).then((value) => ({ ok: true, value }), (error) => ({ ok: false, message: String(error && error.message || error) }));`,
    ...args,
  );
  if (!outcome.ok) throw new Error(outcome.message);
  return outcome.value;
}

// Registers, in the profile's own XDG folders, a default handler for https and mailto links
// that only writes the URL it was given to a file.
export function registerRecordingHandler(profile) {
  const record = join(profile.home, "opened.txt");
  const script = join(profile.home, "record-url.sh");
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${record}'\n`);
  chmodSync(script, 0o755);
  const applications = join(profile.env.XDG_DATA_HOME, "applications");
  mkdirSync(applications, { recursive: true });
  writeFileSync(
    join(applications, "qt-record-url.desktop"),
    `[Desktop Entry]\nType=Application\nName=Record URL\nExec=${script} %u\nMimeType=x-scheme-handler/https;x-scheme-handler/mailto;\nNoDisplay=true\n`,
  );
  mkdirSync(profile.env.XDG_CONFIG_HOME, { recursive: true });
  writeFileSync(
    join(profile.env.XDG_CONFIG_HOME, "mimeapps.list"),
    "[Default Applications]\nx-scheme-handler/https=qt-record-url.desktop\nx-scheme-handler/mailto=qt-record-url.desktop\n",
  );
  return () => (existsSync(record) ? readFileSync(record, "utf8").split("\n").filter(Boolean) : []);
}

// A screenshot waits for the web view's next frame, which an idle page under Xvfb may never
// draw: keep the page repainting for a moment while the picture is taken.
export async function screenshotOf(driver, element = null) {
  await driver.executeScript(`
    const end = performance.now() + 3000;
    const tick = () => {
      document.body.style.opacity = document.body.style.opacity === "0.999" ? "" : "0.999";
      if (performance.now() < end) requestAnimationFrame(tick);
      else document.body.style.opacity = "";
    };
    tick();`);
  return element ? element.takeScreenshot() : driver.takeScreenshot();
}

// Ctrl+Shift+L, the editor's "add a line", as separate key presses: the window's driver drops it
// when it is sent as one chord.
export function addLineByKeys(driver) {
  return driver
    .actions()
    .keyDown(Key.CONTROL)
    .keyDown(Key.SHIFT)
    .sendKeys("l")
    .keyUp(Key.SHIFT)
    .keyUp(Key.CONTROL)
    .perform();
}
