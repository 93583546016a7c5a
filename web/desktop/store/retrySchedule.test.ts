// Retries after failures in a row wait longer each time, up to the last delay, which repeats.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createRetrySchedule, globalTimers, RETRY_DELAYS_MS } from "./retrySchedule";

beforeEach(() => vi.useFakeTimers({ now: 0 }));
afterEach(() => vi.useRealTimers());

/** Fails `count` times in a row, answering the delay each retry waited. */
function delaysOf(count: number, schedule = createRetrySchedule(globalTimers)): number[] {
  const waited: number[] = [];
  for (let failure = 0; failure < count; failure++) {
    const from = Date.now();
    let ran = false;
    schedule.schedule(() => (ran = true));
    vi.runOnlyPendingTimers();
    expect(ran).toBe(true);
    waited.push(Date.now() - from);
  }
  return waited;
}

describe("the retry schedule", () => {
  it("waits longer after each failure in a row, then repeats the last delay", () => {
    expect(delaysOf(RETRY_DELAYS_MS.length + 2)).toEqual([...RETRY_DELAYS_MS, 30000, 30000]);
  });

  it("waits the first delay again after a success", () => {
    const schedule = createRetrySchedule(globalTimers);
    delaysOf(3, schedule);
    schedule.reset();
    expect(delaysOf(2, schedule)).toEqual([1000, 2000]);
  });

  it("tells what is left of the wait, and runs nothing once cancelled", () => {
    const schedule = createRetrySchedule(globalTimers);
    const run = vi.fn();
    expect(schedule.remainingMs()).toBeNull();
    schedule.schedule(run);
    vi.advanceTimersByTime(400);
    expect(schedule.waiting()).toBe(true);
    expect(schedule.remainingMs()).toBe(600);
    schedule.cancel();
    vi.runAllTimers();
    expect(run).not.toHaveBeenCalled();
    expect(schedule.waiting()).toBe(false);
    expect(schedule.remainingMs()).toBeNull();
  });
});
