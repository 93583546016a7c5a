// Follows the window's scrolling and size to tell which rows of a long list to draw.
import { useCallback, useLayoutEffect, useRef, useState } from "react";
import { visibleRows, type RowInsert, type RowWindow } from "./windowRange";

const OVERSCAN = 6;

export function useWindowedRows(count: number, rowHeight: number, insert?: RowInsert) {
  const listRef = useRef<HTMLDivElement>(null);
  const [range, setRange] = useState<RowWindow>(() =>
    visibleRows({ count, rowHeight, listTop: 0, viewportHeight: window.innerHeight, overscan: OVERSCAN, insert }),
  );
  const insertAfter = insert?.after;
  const insertHeight = insert?.height;

  const measure = useCallback(() => {
    const list = listRef.current;
    if (!list) return;
    const next = visibleRows({
      count,
      rowHeight,
      listTop: list.getBoundingClientRect().top,
      viewportHeight: window.innerHeight,
      overscan: OVERSCAN,
      insert: insertAfter === undefined ? undefined : { after: insertAfter, height: insertHeight ?? 0 },
    });
    setRange((current) => (current.start === next.start && current.end === next.end ? current : next));
  }, [count, rowHeight, insertAfter, insertHeight]);

  useLayoutEffect(() => {
    measure();
    // Capturing catches the scrolling of any ancestor, not only of the document.
    window.addEventListener("scroll", measure, { capture: true, passive: true });
    window.addEventListener("resize", measure);
    return () => {
      window.removeEventListener("scroll", measure, { capture: true });
      window.removeEventListener("resize", measure);
    };
  }, [measure]);

  // A list that shrank under the drawn window is clamped before drawing.
  const start = Math.min(range.start, count);
  const end = Math.min(Math.max(range.end, start), count);
  return { listRef, start, end, measure };
}
