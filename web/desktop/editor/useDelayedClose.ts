import { useEffect, useMemo, useRef } from "react";

/** Closes a list a moment after its field is left, so a press on one of its entries still lands. */
export function useDelayedClose(close: () => void, delayMs: number) {
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const latestClose = useRef(close);
  latestClose.current = close;
  const control = useMemo(
    () => ({
      start() {
        if (timer.current !== null) clearTimeout(timer.current);
        timer.current = setTimeout(() => {
          timer.current = null;
          latestClose.current();
        }, delayMs);
      },
      cancel() {
        if (timer.current !== null) clearTimeout(timer.current);
        timer.current = null;
      },
    }),
    [delayMs],
  );
  useEffect(() => control.cancel, [control]);
  return control;
}
