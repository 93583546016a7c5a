import { describe, expect, it, vi } from "vitest";
import { createReloadController } from "./reloadController";

function gatedRun() {
  const gates: Array<() => void> = [];
  const run = vi.fn(() => new Promise<void>((resolve) => gates.push(resolve)));
  const open = async (index: number) => {
    gates[index]?.();
    await new Promise((resolve) => setTimeout(resolve, 0));
  };
  return { run, open };
}

describe("createReloadController", () => {
  it("turns any number of requests during a run into exactly one more run", async () => {
    const { run, open } = gatedRun();
    const controller = createReloadController(run, () => {});
    const first = controller.request();
    for (let i = 0; i < 3; i++) void controller.request();
    expect(run).toHaveBeenCalledTimes(1);
    await open(0);
    expect(run).toHaveBeenCalledTimes(2);
    await open(1);
    await first;
    expect(run).toHaveBeenCalledTimes(2);
    // Idle again: the next request runs at once.
    void controller.request();
    expect(run).toHaveBeenCalledTimes(3);
  });

  it("reports a failed run and still honours the pending one", async () => {
    const onError = vi.fn();
    let calls = 0;
    const controller = createReloadController(async () => {
      calls += 1;
      if (calls === 1) throw new Error("boom");
    }, onError);
    const done = controller.request();
    void controller.request();
    await done;
    expect(onError).toHaveBeenCalledWith(new Error("boom"));
    expect(calls).toBe(2);
  });

  it("runs nothing more once disposed", async () => {
    const { run, open } = gatedRun();
    const controller = createReloadController(run, () => {});
    void controller.request();
    void controller.request();
    controller.dispose();
    await open(0);
    void controller.request();
    expect(run).toHaveBeenCalledTimes(1);
  });
});
