// An amount column as wide as its widest amount, so that no amount is ever cut. Every row is a
// grid of its own (only the rows in view are drawn), so the width is measured once, from the
// widest amount's text drawn hidden in the header, and given to the header and every row.
import { useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { formatAmount } from "../../print/format";

/** A cell's padding on both sides (`.dt-cell`), and a pixel for rounding. */
const CELL_PADDING = 33;

/** The text of the widest amount: money texts differ in width by their count of digits. */
export function widestAmountText(amounts: Iterable<number>): string {
  let widest = 0;
  for (const amount of amounts) if (Math.abs(amount) > Math.abs(widest)) widest = amount;
  return formatAmount(widest);
}

export function useAmountColumn(widestText: string, minimum: number): { width: number; sizer: ReactNode } {
  const sizerRef = useRef<HTMLSpanElement>(null);
  const [width, setWidth] = useState(minimum);
  useLayoutEffect(() => {
    const measured = sizerRef.current?.offsetWidth ?? 0;
    setWidth(Math.max(minimum, Math.ceil(measured) + CELL_PADDING));
  }, [widestText, minimum]);
  const sizer = (
    <span ref={sizerRef} className="dt-amount-sizer" aria-hidden="true">
      {widestText}
    </span>
  );
  return { width, sizer };
}
