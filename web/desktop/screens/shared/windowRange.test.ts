import { describe, expect, it } from "vitest";
import { visibleRows } from "./windowRange";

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
