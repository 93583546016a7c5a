import { describe, expect, it } from "vitest";

import { sortedJson } from "./sorted-json.js";

describe("sortedJson", () => {
  it("sorts the keys of every object, at every depth, and keeps arrays in their order", () => {
    const value = { version: 1, clients: [{ id: "c1", fullName: "Ali" }], settings: { city: "Rabat", b: [3, 1] } };
    expect(sortedJson(value)).toBe(
      '{"clients":[{"fullName":"Ali","id":"c1"}],"settings":{"b":[3,1],"city":"Rabat"},"version":1}',
    );
  });

  it("is the same value as JSON.stringify gives, undefined members and dates included", () => {
    const value = {
      z: undefined,
      when: new Date(Date.UTC(2024, 2, 14)),
      text: 'a"b\\c\n\u0001é',
      amounts: [1250.5, 0.1, -0, 100, null],
      nested: { y: { b: 2, a: 1 }, x: [] },
    };
    expect(JSON.parse(sortedJson(value))).toEqual(JSON.parse(JSON.stringify(value)));
    expect(sortedJson(value)).toContain('"when":"2024-03-14T00:00:00.000Z"');
  });
});
