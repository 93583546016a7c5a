// When a failed read or write is tried again: a growing delay, one timer at a time.

/** Delays between attempts after a failed read or write; the last one repeats. */
export const RETRY_DELAYS_MS = [1000, 2000, 4000, 8000, 15000, 30000] as const;

export interface Timers {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export const globalTimers: Timers = {
  setTimeout: (run, ms) => setTimeout(run, ms),
  clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export interface RetrySchedule {
  /** Runs `run` after the next delay: each failure in a row waits longer. */
  schedule(run: () => void): void;
  cancel(): void;
  /** A success: the next failure waits the first delay again. */
  reset(): void;
  waiting(): boolean;
  /** The time left before the retry; null when none waits. */
  remainingMs(): number | null;
}

export function createRetrySchedule(timers: Timers): RetrySchedule {
  let failures = 0;
  let timer: unknown = null;
  let retryAt = 0;
  return {
    schedule(run) {
      const delay = RETRY_DELAYS_MS[Math.min(failures, RETRY_DELAYS_MS.length - 1)] as number;
      failures += 1;
      retryAt = Date.now() + delay;
      timer = timers.setTimeout(() => {
        timer = null;
        run();
      }, delay);
    },
    cancel() {
      if (timer) timers.clearTimeout(timer);
      timer = null;
    },
    reset() {
      failures = 0;
    },
    waiting: () => Boolean(timer),
    remainingMs: () => (timer ? Math.max(0, retryAt - Date.now()) : null),
  };
}
