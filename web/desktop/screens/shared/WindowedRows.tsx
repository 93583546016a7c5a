// The body of a long list of equal-height rows that draws only the rows near the window;
// spacers above and below keep it as tall as all its rows, so the scroll bar stays true.
import type { ReactNode } from "react";
import { useWindowedRows } from "./useWindowedRows";

interface WindowedRowsProps<Row> {
  rows: readonly Row[];
  /** The height every row is drawn with, border included. */
  rowHeight: number;
  className?: string;
  /** Drawn before the rows, such as the message of an empty list. */
  children?: ReactNode;
  /** Draws one row; the element needs its key. */
  renderRow(row: Row): ReactNode;
}

export function WindowedRows<Row>({ rows, rowHeight, className, children, renderRow }: WindowedRowsProps<Row>) {
  const { listRef, start, end } = useWindowedRows(rows.length, rowHeight);
  return (
    <div className={className} ref={listRef}>
      {children}
      <div style={{ height: start * rowHeight }} />
      {rows.slice(start, end).map(renderRow)}
      <div style={{ height: (rows.length - end) * rowHeight }} />
    </div>
  );
}
