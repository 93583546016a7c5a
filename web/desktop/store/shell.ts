// The desktop shell's API, injected into the page at document start. Absent in a plain browser.

export interface QuorixShell {
  /** Runs a host command; rejects with an Error whose message is the host's text. */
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
}

declare global {
  interface Window {
    __QUORIX_SHELL__?: QuorixShell;
  }
}

/** The shell's API when the page runs in the desktop window, else null. Asked on every call. */
export function getShell(): QuorixShell | null {
  const page = (globalThis as { window?: Window }).window;
  return page?.__QUORIX_SHELL__ ?? null;
}

export function isInShell(): boolean {
  return getShell() !== null;
}
