// Work to write before the desktop window closes. The shell runs the handlers, the last
// registered first, and waits for them (bounded) before the window goes; a plain browser has none.
import { getShell, type QuorixShell } from "../store/shell";

type BeforeClose = (handler: () => void | Promise<void>) => () => void;

/** Runs the handler when the window is about to close; answers the function that unregisters it. */
export function onBeforeWindowClose(handler: () => void | Promise<void>): () => void {
  const shell = getShell() as (QuorixShell & { onBeforeClose?: BeforeClose }) | null;
  return shell?.onBeforeClose?.(handler) ?? (() => {});
}
