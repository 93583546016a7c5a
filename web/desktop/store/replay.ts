// A change of the document kept as what it is (a function of the document) so it can be applied
// again to a newer document: the one a phone stored meanwhile. The clock readings and record
// identifiers of its first run are kept and given back when it runs again, so a replayed change
// makes the same records (an invoice keeps its identifier, a payment its time).
import type { Outcome } from "./document/actions";
import type { DocumentEnv, IdPrefix } from "./document/env";
import type { AppState } from "./document/types";
import type { ChangeRun, NamedChange, RecordedChange } from "./namedChanges";

/** Runs `run` once for real, keeping what it read from the environment. */
export function runRecorded(
  run: ChangeRun,
  state: AppState,
  env: DocumentEnv,
  seq: number,
  named?: NamedChange,
): { outcome: Outcome<unknown>; change: RecordedChange } {
  const times: Date[] = [];
  const ids: string[] = [];
  const recording: DocumentEnv = {
    now() {
      const now = env.now();
      times.push(new Date(now));
      return now;
    },
    newId(prefix: IdPrefix) {
      const id = env.newId(prefix);
      ids.push(id);
      return id;
    },
  };
  return { outcome: run(state, recording), change: { seq, run, times, ids, named } };
}

/** The environment a change sees again: its own readings first, then the live ones. */
function replayEnv(change: RecordedChange, env: DocumentEnv): DocumentEnv {
  let time = 0;
  let id = 0;
  return {
    now: () => (time < change.times.length ? new Date(change.times[time++] as Date) : env.now()),
    newId: (prefix) => (id < change.ids.length ? (change.ids[id++] as string) : env.newId(prefix)),
  };
}

const isRefusal = (result: unknown): boolean =>
  typeof result === "object" && result !== null && (result as { ok?: unknown }).ok === false;

export interface Replayed {
  state: AppState;
  /** The changes that still apply, in order. */
  kept: RecordedChange[];
  /** How many changes the newer document now refuses (a payment above what is left to pay...). */
  refused: number;
}

/** Applies the changes again, in order, on `base`; notices are not raised a second time. */
export function replayChanges(base: AppState, changes: readonly RecordedChange[], env: DocumentEnv): Replayed {
  let state = base;
  const kept: RecordedChange[] = [];
  let refused = 0;
  for (const change of changes) {
    const outcome = change.run(state, replayEnv(change, env));
    if (isRefusal(outcome.result)) {
      refused += 1;
      continue;
    }
    state = outcome.state;
    kept.push(change);
  }
  return { state, kept, refused };
}
