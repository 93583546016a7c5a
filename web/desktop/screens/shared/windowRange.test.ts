import { describe, expect, it } from "vitest";
import { drawPlan, spacerHeights, visibleRows } from "./windowRange";

describe("rows drawn from a long list", () => {
  const base = { count: 5000, rowHeight: 76, viewportHeight: 760, overscan: 4 };
  it.each([
    ["the list starts below the top of the window", { listTop: 300 }, { start: 0, end: 11 }],
    ["scrolled into the list", { listTop: -7600 }, { start: 96, end: 114 }],
    ["scrolled to a row boundary", { listTop: -760 }, { start: 6, end: 24 }],
    ["one pixel past a row boundary", { listTop: -761 }, { start: 6, end: 25 }],
    ["scrolled to the last rows", { listTop: -(5000 * 76 - 760) }, { start: 4986, end: 5000 }],
    ["scrolled past the list", { listTop: -400000 }, { start: 5000, end: 5000 }],
    ["a short list", { listTop: 0, count: 3 }, { start: 0, end: 3 }],
    ["an empty list", { listTop: 0, count: 0 }, { start: 0, end: 0 }],
    ["the list below the window", { listTop: 2000 }, { start: 0, end: 0 }],
  ])("%s", (_, input, expected) => {
    expect(visibleRows({ ...base, ...input })).toEqual(expected);
  });
});

describe("rows drawn around an opened row's detail", () => {
  // The detail (300 px) under row 2: rows 0-2 take 0-228, the detail 228-528, row 3 starts at 528.
  const base = { count: 5000, rowHeight: 76, viewportHeight: 760, overscan: 0, insert: { after: 2, height: 300 } };
  it.each([
    ["the detail in the window pushes the rows below it down", { listTop: 0 }, { start: 0, end: 7 }],
    ["the window's top inside the detail keeps its row drawn", { listTop: -400 }, { start: 2, end: 12 }],
    ["the window's bottom inside the detail", { listTop: 300 }, { start: 0, end: 3 }],
    ["far below, every row is shifted by the detail", { listTop: -(528 + 100 * 76) }, { start: 103, end: 113 }],
    [
      "far above the detail, rows are as without it",
      { listTop: 0, insert: { after: 400, height: 300 } },
      { start: 0, end: 10 },
    ],
  ])("%s", (_, input, expected) => {
    expect(visibleRows({ ...base, ...input })).toEqual(expected);
  });

  it.each([
    ["drawn", { start: 0, end: 7 }, { above: 0, below: 4993 * 76 }],
    ["scrolled above the window", { start: 103, end: 113 }, { above: 103 * 76 + 300, below: 4887 * 76 }],
    ["below the window", { start: 0, end: 2 }, { above: 0, below: 4998 * 76 + 300 }],
  ])("the spacers count the detail when it is not %s", (_, window, expected) => {
    expect(spacerHeights(window, 5000, 76, { after: 2, height: 300 })).toEqual(expected);
  });
});

describe("the plan of a drawn list that keeps the focused row", () => {
  const total = (pieces: ReturnType<typeof drawPlan>) =>
    pieces.reduce((sum, piece) => sum + ("spacer" in piece ? piece.height : 76), 0);
  it.each([
    ["no row kept", undefined, [{ spacer: "top", height: 760 }, 10, 11, 12, { spacer: "bottom", height: 6612 }]],
    [
      "the kept row inside the window",
      11,
      [{ spacer: "top", height: 760 }, 10, 11, 12, { spacer: "bottom", height: 6612 }],
    ],
    [
      "the kept row above the window, at its own place",
      3,
      [
        { spacer: "top", height: 228 },
        3,
        { spacer: "gap", height: 456 },
        10,
        11,
        12,
        { spacer: "bottom", height: 6612 },
      ],
    ],
    [
      "the kept row below the window",
      90,
      [
        { spacer: "top", height: 760 },
        10,
        11,
        12,
        { spacer: "gap", height: 5852 },
        90,
        { spacer: "bottom", height: 684 },
      ],
    ],
  ])("%s", (_, keep, expected) => {
    const pieces = drawPlan({ start: 10, end: 13 }, 100, 76, undefined, keep);
    expect(pieces.map((piece) => ("row" in piece ? piece.row : piece))).toEqual(expected);
    expect(total(pieces)).toBe(100 * 76);
  });

  it("counts an opened row's detail in the spacer only while its row is not drawn", () => {
    const insert = { after: 3, height: 300 };
    const kept = drawPlan({ start: 10, end: 13 }, 100, 76, insert, 3);
    const gone = drawPlan({ start: 10, end: 13 }, 100, 76, insert, 50);
    expect(total(kept)).toBe(100 * 76);
    expect(total(gone)).toBe(100 * 76 + 300);
  });

  it("stands for every row in an empty window", () => {
    expect(drawPlan({ start: 5, end: 5 }, 5, 76)).toEqual([
      { spacer: "top", height: 380 },
      { spacer: "bottom", height: 0 },
    ]);
  });
});
