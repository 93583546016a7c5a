// Which rows of a long list of equal-height rows to draw: those in the window plus a margin.
// Drawing thousands of rows would make opening the list and every key press slow.

export interface RowWindow {
  /** First drawn row. */
  start: number;
  /** One past the last drawn row. */
  end: number;
}

/** A block of another height drawn right under one row (an opened row's detail). */
export interface RowInsert {
  after: number;
  height: number;
}

export interface RowWindowInput {
  count: number;
  rowHeight: number;
  /** Top of the first row relative to the top of the viewport (negative once scrolled past). */
  listTop: number;
  viewportHeight: number;
  overscan: number;
  insert?: RowInsert | undefined;
}

export function visibleRows({
  count,
  rowHeight,
  listTop,
  viewportHeight,
  overscan,
  insert,
}: RowWindowInput): RowWindow {
  const clamp = (row: number) => Math.min(count, Math.max(0, row));
  // Offsets from the list's top, past the insert, read as rows; the insert goes with its row.
  const insertTop = insert ? (insert.after + 1) * rowHeight : Infinity;
  const insertBottom = insert ? insertTop + insert.height : Infinity;
  const firstAt = (y: number) =>
    y < insertTop
      ? Math.floor(y / rowHeight)
      : y < insertBottom
        ? (insert as RowInsert).after
        : Math.floor((y - (insert as RowInsert).height) / rowHeight);
  const lastAt = (y: number) =>
    y <= insertTop
      ? Math.ceil(y / rowHeight)
      : y <= insertBottom
        ? (insert as RowInsert).after + 1
        : Math.ceil((y - (insert as RowInsert).height) / rowHeight);
  const start = clamp(firstAt(Math.max(0, -listTop)) - overscan);
  const end = clamp(lastAt(viewportHeight - listTop) + overscan);
  return { start, end: Math.max(start, end) };
}

/** The heights of the spacers that stand for the rows not drawn, above and below them. */
export function spacerHeights(
  { start, end }: RowWindow,
  count: number,
  rowHeight: number,
  insert?: RowInsert,
): { above: number; below: number } {
  const insertHeight = (placed: boolean) => (insert && placed ? insert.height : 0);
  return {
    above: start * rowHeight + insertHeight(insert !== undefined && insert.after < start),
    below: (count - end) * rowHeight + insertHeight(insert !== undefined && insert.after >= end),
  };
}

/** One piece of a drawn list, in order: a spacer standing for rows not drawn, or a drawn row. */
export type DrawnPiece = { spacer: "top" | "gap" | "bottom"; height: number } | { row: number };

/**
 * The pieces of the list to draw: the rows of the window and, when `keep` lies outside it, that
 * row too at its own place (the row that holds the focus must stay, or the focus falls back to
 * the page). The insert counts in a spacer only when its row is not drawn.
 */
export function drawPlan(
  { start, end }: RowWindow,
  count: number,
  rowHeight: number,
  insert?: RowInsert,
  keep?: number,
): DrawnPiece[] {
  const rows: number[] = [];
  const kept = keep !== undefined && keep >= 0 && keep < count && (keep < start || keep >= end);
  if (kept && keep < start) rows.push(keep);
  for (let index = start; index < end; index++) rows.push(index);
  if (kept && keep >= end) rows.push(keep);
  const gapHeight = (from: number, to: number) =>
    (to - from) * rowHeight + (insert && insert.after >= from && insert.after < to ? insert.height : 0);
  const pieces: DrawnPiece[] = [];
  let next = 0;
  for (const index of rows) {
    if (index > next || pieces.length === 0) {
      pieces.push({ spacer: pieces.length === 0 ? "top" : "gap", height: gapHeight(next, index) });
    }
    pieces.push({ row: index });
    next = index + 1;
  }
  if (pieces.length === 0) {
    pieces.push({ spacer: "top", height: gapHeight(0, Math.min(start, count)) });
    next = Math.min(start, count);
  }
  pieces.push({ spacer: "bottom", height: gapHeight(next, count) });
  return pieces;
}
