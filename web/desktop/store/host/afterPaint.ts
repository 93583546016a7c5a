// Work that follows a change (the host write, the web-storage copy, the reminder snapshot) costs
// the page's thread tens of milliseconds on a large document: the window runs it once the user
// sees the outcome of the action, so that outcome is never held back by it.

/** A frame is not always painted (an idle or hidden page): the work then runs after this. */
export const PAINT_WAIT_MS = 250;

/**
 * Runs `run` once: after the tasks the current handler queued (a toast is drawn from a timer)
 * and a frame after the one that shows them, or after PAINT_WAIT_MS.
 */
export function afterNextPaint(run: () => void): void {
  let ran = false;
  const once = () => {
    if (ran) return;
    ran = true;
    run();
  };
  if (typeof requestAnimationFrame === "function") {
    // A task queued from a frame's callback runs after that frame's painting.
    setTimeout(() => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(once, 0))), 0);
  }
  setTimeout(once, PAINT_WAIT_MS);
}
