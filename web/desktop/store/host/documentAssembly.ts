// The document writer's worker keeps each record's text as UTF-8 and puts a document's text
// together from them: the bytes a write sends, or the text web storage keeps. A document is
// written exactly as JSON.stringify writes it: the page gives the JSON text of each record and of
// every other value, in the document's own key order.
import type { LayoutEntry, RecordText } from "./documentWriterProtocol";

const encoder = new TextEncoder();
const COMMA = encoder.encode(",");
const LIST_END = encoder.encode("]");
const DOCUMENT_END = encoder.encode("}");

/** A record the page named that the worker does not hold: the two sides must start over. */
export class MissingRecordError extends Error {
  constructor(key: number) {
    super(`The text of record ${key} is missing`);
    this.name = "MissingRecordError";
  }
}

export interface RecordStore {
  take(records: readonly RecordText[]): void;
  forget(keys: readonly number[]): void;
  /** The document of this layout as UTF-8, after `prefix` (a command's header line). */
  bytes(layout: readonly LayoutEntry[], prefix?: string): Uint8Array<ArrayBuffer>;
  /** How many records it holds. */
  size(): number;
}

function concat(parts: readonly Uint8Array[]): Uint8Array<ArrayBuffer> {
  let length = 0;
  for (const part of parts) length += part.length;
  const whole = new Uint8Array(length);
  let at = 0;
  for (const part of parts) {
    whole.set(part, at);
    at += part.length;
  }
  return whole;
}

export function createRecordStore(): RecordStore {
  const texts = new Map<number, Uint8Array>();

  function recordBytes(key: number): Uint8Array {
    const bytes = texts.get(key);
    if (!bytes) throw new MissingRecordError(key);
    return bytes;
  }

  return {
    take(records) {
      for (const [key, text] of records) texts.set(key, encoder.encode(text));
    },
    forget(keys) {
      for (const key of keys) texts.delete(key);
    },
    bytes(layout, prefix = "") {
      const parts: Uint8Array[] = [encoder.encode(`${prefix}{`)];
      layout.forEach(([name, value], index) => {
        const head = `${index > 0 ? "," : ""}${JSON.stringify(name)}:`;
        if (typeof value === "string") {
          parts.push(encoder.encode(head + value));
          return;
        }
        parts.push(encoder.encode(`${head}[`));
        value.forEach((key, position) => {
          if (position > 0) parts.push(COMMA);
          parts.push(recordBytes(key));
        });
        parts.push(LIST_END);
      });
      parts.push(DOCUMENT_END);
      return concat(parts);
    },
    size: () => texts.size,
  };
}
