// The body of a long list of equal-height rows that draws only the rows near the window;
// spacers above and below keep it as tall as all its rows, so the scroll bar stays true. One row
// may be opened: a block of its own height (its detail) is drawn right under it. The row that
// holds the focus stays drawn when it scrolls out of the window, so the focus stays with it.
import { useCallback, useRef, useState, type ReactNode } from "react";
import { useWindowedRows } from "./useWindowedRows";
import { drawPlan } from "./windowRange";

export interface OpenedRow {
  /** The row's position in the list. */
  index: number;
  content: ReactNode;
}

interface WindowedRowsProps<Row> {
  rows: readonly Row[];
  /** The height every row is drawn with, border included. */
  rowHeight: number;
  className?: string;
  /** Drawn before the rows, such as the message of an empty list. */
  children?: ReactNode;
  /** Draws one row; the element needs its key. */
  renderRow(row: Row): ReactNode;
  opened?: OpenedRow | undefined;
  /** The position of a row drawn even outside the window (the one holding the focus). */
  keep?: number | undefined;
}

/** The block's height as drawn, followed as it changes (an image that loads, a window that narrows). */
function useMeasuredHeight() {
  const [height, setHeight] = useState(0);
  const observer = useRef<ResizeObserver | null>(null);
  const ref = useCallback((block: HTMLDivElement | null) => {
    observer.current?.disconnect();
    observer.current = null;
    if (!block) return;
    const read = () => setHeight(block.getBoundingClientRect().height);
    read();
    if (typeof ResizeObserver === "undefined") return;
    observer.current = new ResizeObserver(read);
    observer.current.observe(block);
  }, []);
  return { ref, height };
}

export function WindowedRows<Row>({
  rows,
  rowHeight,
  className,
  children,
  renderRow,
  opened,
  keep,
}: WindowedRowsProps<Row>) {
  const openedIndex = opened && opened.index >= 0 && opened.index < rows.length ? opened.index : undefined;
  const block = useMeasuredHeight();
  const insert = openedIndex === undefined ? undefined : { after: openedIndex, height: block.height };
  const { listRef, start, end } = useWindowedRows(rows.length, rowHeight, insert);
  // One keyed list: a row that enters or leaves the window keeps its element (and its focus).
  const drawn: ReactNode[] = [];
  for (const piece of drawPlan({ start, end }, rows.length, rowHeight, insert, keep)) {
    if ("spacer" in piece) {
      drawn.push(<div key={`spacer-${piece.spacer}`} style={{ height: piece.height }} />);
      continue;
    }
    drawn.push(renderRow(rows[piece.row] as Row));
    if (piece.row === openedIndex) {
      drawn.push(
        <div key="opened-row-detail" ref={block.ref}>
          {opened?.content}
        </div>,
      );
    }
  }
  return (
    <div className={className} ref={listRef}>
      {children}
      {drawn}
    </div>
  );
}
