// The print dialog of the desktop window: the paper of the print about to start.
import { getShell } from "./shell";

/** Presets the window's print dialog with the paper (a CSS page size); a browser has no such dialog. */
export function preparePrintPaper(cssPageSize: string): void {
  getShell()?.preparePrint?.(cssPageSize);
}
