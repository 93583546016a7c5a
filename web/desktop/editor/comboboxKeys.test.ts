import { describe, expect, it } from "vitest";
import { comboboxStep, type ComboboxPosition } from "./comboboxKeys";

const closed = (count: number): ComboboxPosition => ({ open: false, active: -1, count });
const at = (active: number, count = 3): ComboboxPosition => ({ open: true, active, count });

describe("combobox keys", () => {
  it.each<[string, ComboboxPosition, ReturnType<typeof comboboxStep>]>([
    ["ArrowDown", closed(3), { kind: "open", active: 0 }],
    ["ArrowUp", closed(3), { kind: "open", active: 2 }],
    ["ArrowDown", closed(0), { kind: "open", active: -1 }],
    ["ArrowDown", at(-1), { kind: "move", active: 0 }],
    ["ArrowDown", at(1), { kind: "move", active: 2 }],
    ["ArrowDown", at(2), { kind: "move", active: 0 }],
    ["ArrowUp", at(-1), { kind: "move", active: 2 }],
    ["ArrowUp", at(0), { kind: "move", active: 2 }],
    ["ArrowUp", at(2), { kind: "move", active: 1 }],
    ["ArrowDown", at(-1, 0), { kind: "move", active: -1 }],
    ["Enter", at(1), { kind: "choose", index: 1 }],
    ["Escape", at(1), { kind: "close" }],
  ])("%s from %j", (key, position, step) => {
    expect(comboboxStep(key, position)).toEqual(step);
  });

  it("leaves to the field what does not concern the list", () => {
    expect(comboboxStep("Enter", at(-1))).toBeNull();
    expect(comboboxStep("Enter", at(3))).toBeNull();
    expect(comboboxStep("Enter", closed(3))).toBeNull();
    expect(comboboxStep("Escape", closed(3))).toBeNull();
    expect(comboboxStep("Tab", at(1))).toBeNull();
    expect(comboboxStep("a", at(1))).toBeNull();
  });
});
