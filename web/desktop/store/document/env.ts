// Clock and identifiers, injected so the document rules stay deterministic under test.

export type IdPrefix = "client" | "srv" | "inv" | "line" | "pay";

export interface DocumentEnv {
  now(): Date;
  newId(prefix: IdPrefix): string;
}

function randomPart(now: Date): string {
  const uuid = globalThis.crypto?.randomUUID?.bind(globalThis.crypto);
  if (uuid) return uuid();
  // Without a UUID source: the time and a random fraction, both in base 36.
  return `${now.getTime().toString(36)}-${Math.random().toString(36).slice(2)}`;
}

export function makeRecordId(prefix: IdPrefix, now: Date = new Date()): string {
  return `${prefix}-${randomPart(now)}`;
}

export function timestampNow(env: Pick<DocumentEnv, "now"> = systemEnv): string {
  return env.now().toISOString();
}

export const systemEnv: DocumentEnv = {
  now: () => new Date(),
  newId: (prefix) => makeRecordId(prefix),
};
