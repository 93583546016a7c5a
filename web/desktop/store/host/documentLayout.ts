// The page's side of the document writer's records: each record (an element of one of the
// document's lists: clients, services, invoices) gets a number and its JSON text once, when it is
// first met; the text goes to the worker and only the number stays here. Documents are never
// changed in place, so a record keeps its text for as long as it lives, and a list (or a whole
// document) is named by the numbers of its records.
import type { LayoutEntry, RecordText } from "./documentWriterProtocol";

interface RecordEntry {
  key: number;
  /** Its text's length, in UTF-16 code units. */
  length: number;
}

interface ListEntry {
  keys: Uint32Array;
  length: number;
}

/** A document as the worker puts it together, and its text's length. */
export interface Layout {
  entries: LayoutEntry[];
  length: number;
}

export interface RecordLayout {
  /** Makes the texts of the document's records, a slice of a few milliseconds at a time. */
  prepare(document: object): Promise<void>;
  /** The document's layout: the records not prepared yet get their texts now. */
  layoutOf(document: object): Layout;
  /** The texts made since they were last handed over or taken, to send to the worker (in order). */
  takeNew(): RecordText[];
}

export interface RecordLayoutOptions {
  /** Takes the texts made while preparing, after each slice, so they are not kept here. */
  handOver(records: RecordText[]): void;
  /** Called once a record with a number is gone, so the worker can drop its text. */
  onGone(key: number): void;
  /** How records are watched until they are gone: by default, the garbage collector's word. */
  watchGone?: (onGone: (key: number) => void) => (record: object, key: number) => void;
  /** The longest slice of preparation, in milliseconds. */
  sliceMs?: number;
  /** Waits for the next task, between slices. */
  nextTask?: () => Promise<void>;
}

const isRecord = (item: unknown): item is object => typeof item === "object" && item !== null && !Array.isArray(item);

/** Whether a value is written as a list of records; other values are written as they are. */
const isRecordList = (value: unknown): value is readonly object[] => Array.isArray(value) && value.every(isRecord);

export const SLICE_MS = 6;

function watchCollected(onGone: (key: number) => void): (record: object, key: number) => void {
  const registry = new FinalizationRegistry<number>(onGone);
  return (record, key) => registry.register(record, key);
}
const nextTimerTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

export function createRecordLayout(options: RecordLayoutOptions): RecordLayout {
  const sliceMs = options.sliceMs ?? SLICE_MS;
  const nextTask = options.nextTask ?? nextTimerTask;
  const records = new WeakMap<object, RecordEntry>();
  const lists = new WeakMap<readonly object[], ListEntry>();
  const preparing = new WeakMap<readonly object[], Promise<void>>();
  const watch = (options.watchGone ?? watchCollected)(options.onGone);
  let made: RecordText[] = [];
  let nextKey = 1;

  function entryOf(record: object): RecordEntry {
    let entry = records.get(record);
    if (!entry) {
      const text = JSON.stringify(record);
      entry = { key: nextKey++, length: text.length };
      records.set(record, entry);
      watch(record, entry.key);
      made.push([entry.key, text]);
    }
    return entry;
  }

  function listOf(list: readonly object[]): ListEntry {
    let entry = lists.get(list);
    if (!entry) {
      const keys = new Uint32Array(list.length);
      let length = list.length > 0 ? list.length + 1 : 2; // brackets and commas
      list.forEach((record, index) => {
        const recordEntry = entryOf(record);
        keys[index] = recordEntry.key;
        length += recordEntry.length;
      });
      entry = { keys, length };
      lists.set(list, entry);
    }
    return entry;
  }

  async function prepareList(list: readonly object[]): Promise<void> {
    let sliceStart = performance.now();
    for (let index = 0; index < list.length; index++) {
      entryOf(list[index] as object);
      if (index % 32 === 31 && performance.now() - sliceStart > sliceMs) {
        handOver();
        await nextTask();
        sliceStart = performance.now();
      }
    }
    handOver();
  }

  function handOver(): void {
    if (made.length > 0) options.handOver(takeNew());
  }

  function takeNew(): RecordText[] {
    const taken = made;
    made = [];
    return taken;
  }

  return {
    async prepare(document) {
      for (const value of Object.values(document)) {
        if (!isRecordList(value) || lists.has(value)) continue;
        let running = preparing.get(value);
        if (!running) {
          running = prepareList(value);
          preparing.set(value, running);
        }
        await running;
      }
    },
    layoutOf(document) {
      const entries: LayoutEntry[] = [];
      let length = 2; // braces
      for (const [name, value] of Object.entries(document)) {
        const head = JSON.stringify(name).length + (entries.length > 0 ? 2 : 1); // comma, colon
        if (isRecordList(value)) {
          const list = listOf(value);
          entries.push([name, list.keys]);
          length += head + list.length;
          continue;
        }
        const text = JSON.stringify(value) as string | undefined;
        if (text === undefined) continue; // left out, as JSON.stringify leaves it out
        entries.push([name, text]);
        length += head + text.length;
      }
      return { entries, length };
    },
    takeNew,
  };
}
