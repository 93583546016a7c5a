import { describe, expect, it } from "vitest";
import { spacerHeights, visibleRows } from "./windowRange";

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
