// Which rows of a long list of equal-height rows to draw: those in the window plus a margin.
// Drawing thousands of rows would make opening the list and every key press slow.

export interface RowWindow {
  /** First drawn row. */
  start: number;
  /** One past the last drawn row. */
  end: number;
}

export interface RowWindowInput {
  count: number;
  rowHeight: number;
  /** Top of the first row relative to the top of the viewport (negative once scrolled past). */
  listTop: number;
  viewportHeight: number;
  overscan: number;
}

export function visibleRows({ count, rowHeight, listTop, viewportHeight, overscan }: RowWindowInput): RowWindow {
  const clamp = (row: number) => Math.min(count, Math.max(0, row));
  const start = clamp(Math.floor(Math.max(0, -listTop) / rowHeight) - overscan);
  const end = clamp(Math.ceil((viewportHeight - listTop) / rowHeight) + overscan);
  return { start, end: Math.max(start, end) };
}
