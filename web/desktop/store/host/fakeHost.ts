// The host's document store as the page sees it, for tests: one stored text with a revision that
// every write moves, the desktop's checked write, a phone's unconditional write with its notice,
// and reads or writes that fail or wait on demand.
import { createFakeShell, type FakeShell } from "./fakeShell";

export interface FakeHost {
  shell: FakeShell;
  text(): string | null;
  revision(): string;
  /** The texts the desktop got stored, oldest first. */
  desktopWrites(): string[];
  /** A phone's PUT: stored whatever is there, then the desktop is told. */
  phoneWrites(text: string, notify?: boolean): void;
  /** Makes reads or writes fail with the host's text and kind, until set back to null. */
  failReads(message: string | null, kind?: string): void;
  failWrites(message: string | null, kind?: string): void;
  /** Holds the next write (or read) until the returned function is called; answers then. */
  holdNextWrite(): { release(): Promise<void>; arrived: Promise<void> };
  holdNextRead(): { release(): Promise<void>; arrived: Promise<void> };
}

interface Hold {
  arrived: () => void;
  gate: Promise<void>;
}

function makeHold(): { hold: Hold; handle: { release(): Promise<void>; arrived: Promise<void> } } {
  let arrived!: () => void;
  let open!: () => void;
  const arrivedPromise = new Promise<void>((resolve) => (arrived = resolve));
  const gate = new Promise<void>((resolve) => (open = resolve));
  return {
    hold: { arrived, gate },
    handle: {
      arrived: arrivedPromise,
      release: async () => {
        open();
        await new Promise((resolve) => setTimeout(resolve, 0));
      },
    },
  };
}

// A refusal as the shell hands it to the page: the host's text, and its kind when it gave one.
const hostRefusal = (message: string | null, kind?: string): Error | null =>
  message === null ? null : Object.assign(new Error(message), kind === undefined ? {} : { kind });

export function createFakeHost(initial: string | null = null): FakeHost {
  let text = initial;
  let counter = initial === null ? 0 : 1;
  const revision = () => (text === null ? "" : `r${counter}`);
  const desktopWrites: string[] = [];
  let readError: Error | null = null;
  let writeError: Error | null = null;
  let writeHold: Hold | null = null;
  let readHold: Hold | null = null;

  const store = (next: string) => {
    text = next;
    counter += 1;
  };

  const shell = createFakeShell({
    read_persisted_app_state: async () => {
      const hold = readHold;
      readHold = null;
      if (hold) {
        hold.arrived();
        await hold.gate;
      }
      if (readError) throw readError;
      return { text, revision: revision() };
    },
    write_persisted_app_state: async (args) => {
      const hold = writeHold;
      writeHold = null;
      if (hold) {
        hold.arrived();
        await hold.gate;
      }
      if (writeError) throw writeError;
      const base = args?.baseRevision;
      if (typeof base === "string" && base !== revision()) return { saved: false, revision: revision() };
      const written = args?.appStateJson as string;
      store(written);
      desktopWrites.push(written);
      return { saved: true, revision: revision() };
    },
    sync_reminder_snapshot: () => null,
    send_native_notification: () => null,
  });

  return {
    shell,
    text: () => text,
    revision,
    desktopWrites: () => [...desktopWrites],
    phoneWrites(next, notify = true) {
      store(next);
      if (notify) shell.emit("desktop-app-state-changed", { source: "lan_put", at: Date.now() });
    },
    failReads: (message, kind) => void (readError = hostRefusal(message, kind)),
    failWrites: (message, kind) => void (writeError = hostRefusal(message, kind)),
    holdNextWrite() {
      const { hold, handle } = makeHold();
      writeHold = hold;
      return handle;
    },
    holdNextRead() {
      const { hold, handle } = makeHold();
      readHold = hold;
      return handle;
    },
  };
}
