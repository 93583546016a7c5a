import { useEffect, useState } from "react";
import { afterNextFrame } from "../store/host/afterPaint";

/** Options drawn at once: more than the list's box shows, so the first frame looks whole. */
export const FIRST_SHOWN = 30;
/** Options added after each frame drawn, until the list is whole. */
export const SHOWN_PER_FRAME = 120;

/**
 * How many options of a list to draw. A business of hundreds of clients opens its list in one
 * frame that draws what the box shows, and the rest follows a slice a frame: drawing them all in
 * one task held the page for tens of milliseconds. A new list starts again from the first ones.
 */
export function useShownCount(list: readonly unknown[]): number {
  const [grown, setGrown] = useState({ list, count: FIRST_SHOWN });
  const current = grown.list === list ? grown : { list, count: FIRST_SHOWN };
  if (current !== grown) setGrown(current);
  const whole = current.count >= list.length;

  useEffect(() => {
    if (whole) return undefined;
    let cancelled = false;
    afterNextFrame(() => {
      if (!cancelled)
        setGrown((shown) => (shown.list === list ? { list, count: shown.count + SHOWN_PER_FRAME } : shown));
    });
    return () => {
      cancelled = true;
    };
  }, [list, current.count, whole]);

  return Math.min(current.count, list.length);
}
