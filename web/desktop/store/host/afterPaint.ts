// Work that follows a change (the host write, the web-storage copy, the reminder snapshot) costs
// the page's thread tens of milliseconds on a large document: the window runs it once the user
// sees the outcome of the action, so that outcome is never held back by it.

/** A frame is not always painted (an idle or hidden page): the work then runs after this. */
export const PAINT_WAIT_MS = 250;

/**
 * Runs `run` once, in the task after `frames` frames are drawn; a hidden window draws no frame,
 * so a timer runs it anyway (WebKitGTK has no idle callback).
 */
export function afterNextFrame(run: () => void, frames = 1): void {
  let ran = false;
  const once = () => {
    if (ran) return;
    ran = true;
    run();
  };
  if (typeof requestAnimationFrame !== "function") {
    setTimeout(once, 0);
    return;
  }
  // A task queued from a frame's callback runs after that frame's painting.
  const frame = (left: number) => requestAnimationFrame(() => (left > 1 ? frame(left - 1) : setTimeout(once, 0)));
  frame(frames);
  setTimeout(once, PAINT_WAIT_MS);
}

/**
 * Runs `run` once: after the tasks the current handler queued (a toast is drawn from a timer
 * queued after this call) and a frame after the one that shows them.
 */
export function afterNextPaint(run: () => void): void {
  // The second turn of the timer queue comes after every timer the handler queued.
  setTimeout(() => setTimeout(() => afterNextFrame(run, 2), 0), 0);
}
