// What the page's thread and the document writer's worker say to each other. The worker keeps the
// text of every record (client, service, invoice) still alive, under a number the page gave it; the
// page sends a record's text once, when the record is new, and names the records by their numbers
// when it asks for a document's text.

/** A record's number and its JSON text. */
export type RecordText = [key: number, text: string];

/**
 * One of the document's own keys, in order: its value's JSON text, or, for a list of records,
 * the records' numbers.
 */
export type LayoutEntry = [name: string, value: string | Uint32Array];

export type ToWriter =
  /** New records' texts. */
  | { kind: "records"; records: RecordText[] }
  /** Records the page no longer holds. */
  | { kind: "forget"; keys: number[] }
  /** Store the document with the host, only while the host holds `baseRevision` when one is named. */
  | { kind: "write"; id: number; layout: LayoutEntry[]; records: RecordText[]; baseRevision: string | null }
  /** The document's text and its hash. */
  | { kind: "text"; id: number; layout: LayoutEntry[]; records: RecordText[] };

export type FromWriter =
  /** The host's reply to the write, as it came (a JSON value), or its refusal. */
  | { kind: "replied"; id: number; reply: unknown }
  | { kind: "failed"; id: number; error: string }
  | { kind: "text"; id: number; text: string; hash: string };

/** The error of a request that named a record the worker does not hold: the page starts over. */
export const LOST_RECORDS = "lost-records";
