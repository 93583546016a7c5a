// Every change the store makes, by name and arguments. A change kept this way can be written down
// in web storage while the host has not taken it, and run again after a restart on the document
// stored by then, as a change still in memory is run again on a phone's newer document (replay.ts).
// The store's actions (appStore.ts) are these changes, bound by name.
import * as actions from "./document/actions";
import type { Outcome } from "./document/actions";
import type { DocumentEnv } from "./document/env";
import type { AppState } from "./document/types";
import { isPlainObject } from "./document/values";

type Run<T> = (state: AppState, env: DocumentEnv) => Outcome<T>;

/** A change of the document as a function of the document, kept to run again (replay.ts). */
export type ChangeRun = Run<unknown>;

// An action of the document takes the document, the environment when it reads the clock or makes
// identifiers, then its arguments: a change is the action given its arguments.
const byArgs =
  <A extends unknown[], T>(action: (state: AppState, ...args: A) => Outcome<T>) =>
  (...args: A): Run<T> =>
  (state) =>
    action(state, ...args);
const byArgsWithEnv =
  <A extends unknown[], T>(action: (state: AppState, env: DocumentEnv, ...args: A) => Outcome<T>) =>
  (...args: A): Run<T> =>
  (state, env) =>
    action(state, env, ...args);

export const CHANGES = {
  saveSettings: byArgs(actions.saveSettings),
  createClient: byArgsWithEnv(actions.createClient),
  updateClient: byArgs(actions.updateClient),
  deleteClient: byArgs(actions.deleteClient),
  saveService: byArgsWithEnv(actions.saveService),
  deleteService: byArgs(actions.deleteService),
  createInvoice: byArgsWithEnv(actions.createInvoice),
  updateInvoice: byArgsWithEnv(actions.updateInvoice),
  deleteInvoice: byArgsWithEnv(actions.deleteInvoice),
  duplicateInvoice: byArgsWithEnv(actions.duplicateInvoice),
  addPayment: byArgsWithEnv(actions.addPayment),
  recordWhatsappSent: byArgsWithEnv(actions.recordWhatsappSent),
  toggleInvoiceSeen: byArgsWithEnv(actions.toggleInvoiceSeen),
  addInvoiceImage: byArgsWithEnv(actions.addInvoiceImage),
  setPaymentProofImage: byArgsWithEnv(actions.setPaymentProofImage),
};

export type ChangeName = keyof typeof CHANGES;
export type ChangeArgs<N extends ChangeName> = Parameters<(typeof CHANGES)[N]>;
export type ChangeResult<N extends ChangeName> = ReturnType<ReturnType<(typeof CHANGES)[N]>>["result"];

export interface NamedChange {
  name: ChangeName;
  args: readonly unknown[];
}

/** A change as it ran, with the clock readings and record identifiers it took. */
export interface RecordedChange {
  /** Order of the change among all changes of this session; later changes have larger ones. */
  seq: number;
  run: ChangeRun;
  times: Date[];
  ids: string[];
  /** The store action it ran, when it was one: what web storage can keep of it. */
  named?: NamedChange;
}

export const runOf = ({ name, args }: NamedChange): ChangeRun =>
  (CHANGES[name] as (...given: readonly unknown[]) => ChangeRun)(...args);

/** A change as web storage keeps it: its name, its arguments, what it read of the clock and ids. */
export interface WrittenChange {
  name: ChangeName;
  args: unknown[];
  times: string[];
  ids: string[];
}

/** Null for a change that has no name (a whole document put back). */
export function writtenChange(change: RecordedChange): WrittenChange | null {
  if (!change.named) return null;
  return {
    name: change.named.name,
    args: [...change.named.args],
    times: change.times.map((time) => time.toISOString()),
    ids: [...change.ids],
  };
}

const isTextList = (value: unknown): value is string[] =>
  Array.isArray(value) && value.every((item) => typeof item === "string");

// Arguments written by another version may not suit the action any more: a change that throws is
// refused, as a payment above what is left is.
function guarded(named: NamedChange): ChangeRun {
  return (state, env) => {
    try {
      return runOf(named)(state, env);
    } catch {
      return { state, result: { ok: false }, notices: [] };
    }
  };
}

/** The written changes as changes to run again; null when any of them cannot be read. */
export function readWrittenChanges(value: unknown): RecordedChange[] | null {
  if (!Array.isArray(value)) return null;
  const changes: RecordedChange[] = [];
  for (const entry of value) {
    if (!isPlainObject(entry)) return null;
    const { name, args, times, ids } = entry;
    if (typeof name !== "string" || !Object.hasOwn(CHANGES, name) || !Array.isArray(args)) return null;
    if (!isTextList(times) || !isTextList(ids)) return null;
    const dates = times.map((time) => new Date(time));
    if (dates.some((date) => Number.isNaN(date.getTime()))) return null;
    const named = { name: name as ChangeName, args };
    changes.push({ seq: 0, run: guarded(named), times: dates, ids, named });
  }
  return changes;
}

function recordIds(state: AppState): Set<string> {
  const ids = new Set<string>();
  for (const record of [...state.clients, ...state.services]) ids.add(record.id);
  for (const invoice of state.invoices) {
    ids.add(invoice.id);
    for (const line of invoice.lineItems) ids.add(line.id);
    for (const payment of invoice.payments) ids.add(payment.id);
  }
  return ids;
}

/**
 * The changes whose records are not in the document yet. A change whose records are there was
 * taken by the host before its description could say so (the window ended in between): running
 * it again would make a second invoice or payment with the same identifier.
 */
export function changesNotIn(state: AppState, changes: readonly RecordedChange[]): RecordedChange[] {
  const ids = recordIds(state);
  return changes.filter((change) => !change.ids.some((id) => ids.has(id)));
}
