// An in-memory stand-in for the desktop shell's API, for tests.
import type { BeforeCloseHandler, QuorixShell } from "./shell";

export type CommandHandler = (args: Record<string, unknown> | undefined) => unknown;

export interface FakeShell extends QuorixShell {
  calls: Array<{ cmd: string; args: Record<string, unknown> | undefined }>;
  files: Map<string, Uint8Array>;
  folders: string[];
  handlers: Map<string, CommandHandler>;
  /** Delivers a host event to every listener. */
  emit(event: string, payload: unknown): void;
  listenerCount(event: string): number;
  /** What the window does on a close request: runs the before-close handlers as the shell does. */
  runBeforeClose(): Promise<void>;
  beforeCloseCount(): number;
}

export function createFakeShell(handlers: Record<string, CommandHandler> = {}): FakeShell {
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const beforeClose: Array<{ handler: BeforeCloseHandler }> = [];
  const shell: FakeShell = {
    calls: [],
    files: new Map(),
    folders: [],
    handlers: new Map(Object.entries(handlers)),
    async invoke(cmd, args) {
      shell.calls.push({ cmd, args });
      const handler = shell.handlers.get(cmd);
      if (!handler) throw new Error(`Command ${cmd} not found`);
      return handler(args);
    },
    async listen(event, handler) {
      const set = listeners.get(event) ?? new Set();
      listeners.set(event, set);
      set.add(handler);
      return () => set.delete(handler);
    },
    async appDataDir() {
      return "/home/user/.local/share/com.pelmacori.desktop";
    },
    async join(...parts) {
      return parts.join("/");
    },
    async mkdir(relativePath) {
      shell.folders.push(relativePath);
    },
    async writeFile(relativePath, bytes) {
      shell.files.set(relativePath, bytes);
    },
    fileUrl(absolutePath) {
      return `files://localhost${encodeURI(absolutePath)}`;
    },
    emit(event, payload) {
      for (const handler of listeners.get(event) ?? []) handler(payload);
    },
    listenerCount(event) {
      return listeners.get(event)?.size ?? 0;
    },
    onBeforeClose(handler) {
      const entry = { handler };
      beforeClose.push(entry);
      return () => {
        const index = beforeClose.indexOf(entry);
        if (index >= 0) beforeClose.splice(index, 1);
      };
    },
    async runBeforeClose() {
      for (const { handler } of beforeClose.slice().reverse()) {
        try {
          await handler();
        } catch (error) {
          console.error("before-close handler failed", error);
        }
      }
    },
    beforeCloseCount() {
      return beforeClose.length;
    },
  };
  return shell;
}
