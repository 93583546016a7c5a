import { describe, expect, it } from "vitest";
import { sameJson } from "./sameJson";

describe("sameJson", () => {
  it("answers whether two values write the same JSON, whatever their key order", () => {
    const cases: Array<[unknown, unknown, boolean]> = [
      [{ a: 1, b: { c: [1, "x"] } }, { b: { c: [1, "x"] }, a: 1 }, true],
      [{ a: 1, gone: undefined }, { a: 1 }, true], // JSON leaves the key out
      [{ a: Number.NaN, b: Infinity }, { a: null, b: null }, true],
      [[undefined, 2], [null, 2], true],
      [{ a: 1 }, { a: 1, b: null }, false],
      [{ a: 1, b: 2 }, { a: 1, c: 2 }, false],
      [[1, 2], [2, 1], false], // the order of a list is content
      [[1], [1, 1], false],
      [{ a: "1" }, { a: 1 }, false],
      [{ a: [] }, { a: {} }, false],
      [{ a: {} }, { a: null }, false],
      [JSON.parse('{"__proto__":{"x":1},"a":1}'), { a: 1 }, false],
    ];
    for (const [left, right, same] of cases) {
      expect([sameJson(left, right), sameJson(right, left)], JSON.stringify([left, right])).toEqual([same, same]);
      if (same) expect(JSON.parse(JSON.stringify(left))).toEqual(JSON.parse(JSON.stringify(right)));
    }
  });
});
