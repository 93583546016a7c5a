// The desktop shell's API, injected into the page at document start. Absent in a plain browser.

export interface QuorixShell {
  /**
   * Runs a host command; rejects with an Error whose message is the host's text, and whose
   * `kind` names the failure where the host gave one (a store's: "disk_full", "busy", ...).
   */
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  /** Follows a host event; resolves to the function that ends the subscription. */
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
  /** Absolute application-data folder, without a trailing slash. */
  appDataDir(): Promise<string>;
  join(...parts: string[]): Promise<string>;
  /** Creates a folder (with its parents) relative to the application-data folder. */
  mkdir(relativePath: string): Promise<void>;
  /** Writes a whole file relative to the application-data folder. */
  writeFile(relativePath: string, bytes: Uint8Array): Promise<void>;
  /** URL from which the web view can load a stored file. */
  fileUrl(absolutePath: string): string;
  /** Names the paper (A4, A5, Letter) of the print about to start, for the print dialog. */
  preparePrint?(paperSize: string): void;
  /**
   * Registers work to finish before the window closes (pending writes). Handlers run one after
   * the other, the last registered first, each awaited; one that fails is logged and the next
   * runs. The window waits at most 2 s for all of them. Answers the function that unregisters.
   */
  onBeforeClose?(handler: BeforeCloseHandler): () => void;
}

export type BeforeCloseHandler = () => void | Promise<void>;

declare global {
  interface Window {
    __QUORIX_SHELL__?: QuorixShell;
    /** Set by the shell: runs the before-close handlers; settles when all have settled. */
    __QUORIX_SHELL_BEFORE_CLOSE__?: () => Promise<void>;
  }
}

/** The shell's API when the page runs in the desktop window, else null. Asked on every call. */
export function getShell(): QuorixShell | null {
  const page = (globalThis as { window?: Window }).window;
  return page?.__QUORIX_SHELL__ ?? null;
}
