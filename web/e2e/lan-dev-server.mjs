// Starts the LAN server on 127.0.0.1 for the companion's browser tests: the lan_dev_server
// tool (host/lan/tools/lan_dev_server.cpp, usage at its top) with the real routes, pairing
// and store, named by QT_LAN_DEV_SERVER (CTest sets it for every end-to-end test).
//
//   const server = await startLanDevServer({ pin: "4321" });
//   await page.goto(`${server.url}?code=${server.pairCode}`);
//   await server.write(documentPath);          // a desktop save, seen live by the phone
//   await server.waitForEvent();               // the desktop was told of a phone's save
//   await server.stop();                       // then start again with { db, port } to restart
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";

export const lanDevServerBinary = process.env.QT_LAN_DEV_SERVER;

// Options: port (default: a free one), db (a database file kept across runs; default: a
// temporary one removed at stop), pin (default "1234"), state (a JSON file stored first).
export async function startLanDevServer({ port, db, pin, state } = {}) {
  if (!lanDevServerBinary) throw new Error("QT_LAN_DEV_SERVER must name the built lan_dev_server");
  const args = [];
  if (port !== undefined) args.push("--port", String(port));
  if (db !== undefined) args.push("--db", db);
  if (pin !== undefined) args.push("--pin", pin);
  if (state !== undefined) args.push("--state", state);
  const child = spawn(lanDevServerBinary, args, { stdio: ["pipe", "pipe", "pipe"] });
  const stderr = [];
  child.stderr.on("data", (chunk) => stderr.push(String(chunk)));
  const exited = new Promise((resolve) => child.once("exit", (code) => resolve(code)));

  // Every stdout line is one JSON value; waiters take the first line they accept.
  const lines = [];
  const waiters = [];
  createInterface({ input: child.stdout }).on("line", (text) => {
    const value = JSON.parse(text);
    const index = waiters.findIndex((w) => w.accepts(value));
    if (index >= 0) waiters.splice(index, 1)[0].resolve(value);
    else lines.push(value);
  });
  const nextLine = (accepts, timeoutMs, what) => {
    const index = lines.findIndex(accepts);
    if (index >= 0) return Promise.resolve(lines.splice(index, 1)[0]);
    return new Promise((resolve, reject) => {
      const waiter = { accepts, resolve: (value) => (clearTimeout(timer), resolve(value)) };
      const timer = setTimeout(() => {
        waiters.splice(waiters.indexOf(waiter), 1);
        reject(new Error(`lan_dev_server: no ${what} within ${timeoutMs} ms ${stderr.join("")}`));
      }, timeoutMs);
      waiters.push(waiter);
    });
  };

  const started = await Promise.race([
    nextLine((value) => "pairCode" in value, 20_000, "start line"),
    exited.then((code) => {
      throw new Error(`lan_dev_server exited with ${code}: ${stderr.join("")}`);
    }),
  ]);

  return {
    ...started, // url, port, pairCode, pin, database
    // A desktop save of the document in the file at `path`.
    async write(path) {
      child.stdin.write(`write ${path}\n`);
      const answer = await nextLine((value) => "written" in value || "error" in value, 20_000, "write answer");
      if (answer.error) throw new Error(`lan_dev_server: ${answer.error}`);
    },
    // The next event the server sent to the desktop ({ event, payload }).
    waitForEvent(timeoutMs = 20_000) {
      return nextLine((value) => "event" in value, timeoutMs, "desktop event");
    },
    // Stops the server (open event streams end) and waits for the program to exit.
    async stop() {
      child.stdin.end();
      const code = await exited;
      if (code !== 0) throw new Error(`lan_dev_server exited with ${code}: ${stderr.join("")}`);
    },
  };
}
