// The session bus every test starts for a window, a driver or a dialog reader: Debian's, but
// listening in a folder of the caller's (session-bus.conf). A bus ended with its process group
// cannot remove its socket; the caller removes the folder with the rest of its files. The
// window's accessibility bus follows the same variable (at-spi/ inside the folder).
import { mkdirSync, mkdtempSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const config = join(dirname(fileURLToPath(import.meta.url)), "session-bus.conf");

/**
 * `argv` run on a session bus of its own whose sockets live in a new folder inside `ownerDir`,
 * which the caller removes: answers the command line and the variables to add to its environment.
 */
export function onOwnSessionBus(ownerDir, argv) {
  mkdirSync(ownerDir, { recursive: true });
  return {
    argv: ["dbus-run-session", `--config-file=${config}`, "--", ...argv],
    env: { XDG_RUNTIME_DIR: mkdtempSync(join(ownerDir, "bus-")) },
  };
}
