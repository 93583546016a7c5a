// Runs a reload at most once at a time; any number of requests during one run lead to exactly
// one more run after it.
export interface ReloadController {
  /** Resolves when this request's run (and any re-run it queued) has finished. */
  request(): Promise<void>;
  dispose(): void;
}

export function createReloadController(
  run: () => Promise<void>,
  onError: (error: unknown) => void,
): ReloadController {
  let inFlight = false;
  let pending = false;
  let disposed = false;
  let current: Promise<void> = Promise.resolve();

  async function loop(): Promise<void> {
    do {
      pending = false;
      try {
        await run();
      } catch (error) {
        onError(error);
      }
    } while (pending && !disposed);
    inFlight = false;
  }

  return {
    request() {
      if (disposed) return Promise.resolve();
      if (inFlight) {
        pending = true;
        return current;
      }
      inFlight = true;
      current = loop();
      return current;
    },
    dispose() {
      disposed = true;
    },
  };
}
