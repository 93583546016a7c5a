// Stores the document with the host from a worker (documentWriter.worker.ts), so that a document
// of many MB is never turned into one text, nor encoded, on the page's thread: each record's text
// is made once, when the record is new (documentLayout.ts), and kept by the worker, which puts the
// document together for each write and sends it on the shell's command channel. Where no worker
// runs (outside the shell, in tests) or the worker stopped, the bridge writes the document as one
// text made here.
import { textHash } from "../document/textHash";
import type { AppState } from "../document/types";
import { writeFailed, writeOutcomeOf, type DocumentWriteOutcome, type HostBridge } from "./bridge";
import { createRecordLayout, type Layout, type RecordLayout, type RecordLayoutOptions } from "./documentLayout";
import {
  LOST_RECORDS,
  type FromWriter,
  type LayoutEntry,
  type RecordText,
  type ToWriter,
} from "./documentWriterProtocol";
import { getShell } from "./shell";

/** A document's text for web storage, with its textHash. */
export interface CopyText {
  text: string;
  hash: string;
}

export interface DocumentWriter {
  /** Stores the document only while the host holds `baseRevision` (any document when null). Never rejects. */
  write(document: AppState, baseRevision: string | null): Promise<DocumentWriteOutcome>;
  /** The document's text and hash, or null when it has more than `limit` characters. */
  copyText(document: AppState, limit: number): Promise<CopyText | null>;
  /** The same at once, on the page's thread (the window is closing). */
  copyTextNow(document: AppState, limit: number): CopyText | null;
}

/** The worker as the writer uses it. */
export interface WriterPort {
  postMessage(message: ToWriter): void;
  terminate(): void;
  onmessage: ((event: { data: FromWriter }) => void) | null;
  onerror: ((event: unknown) => void) | null;
}

/** The worker, where the page runs in the desktop shell; null elsewhere. */
export function startWriterWorker(): WriterPort | null {
  if (!getShell() || typeof Worker !== "function") return null;
  return new Worker(new URL("./documentWriter.worker.ts", import.meta.url), { type: "module" }) as WriterPort;
}

function textWithin(text: string, limit: number): CopyText | null {
  return text.length > limit ? null : { text, hash: textHash(text) };
}

const TEXT_KEPT_MS = 1000;

/** The document written by the bridge as one text made on the page's thread. */
export function createDirectWriter(bridge: Pick<HostBridge, "writePersistedAppState">): DocumentWriter {
  // One text per document, shared by the host's write and web storage's copy of a change, which
  // follow it within a frame or two; then let go, so the window does not keep it all along.
  let last: { document: AppState; text: string } | null = null;
  const textOf = (document: AppState) => {
    if (last?.document !== document) {
      const made = { document, text: JSON.stringify(document) };
      last = made;
      setTimeout(() => {
        if (last === made) last = null;
      }, TEXT_KEPT_MS);
    }
    return last.text;
  };
  return {
    write: (document, baseRevision) => bridge.writePersistedAppState(textOf(document), baseRevision),
    copyText: async (document, limit) => textWithin(textOf(document), limit),
    copyTextNow: (document, limit) => textWithin(textOf(document), limit),
  };
}

interface Channel {
  port: WriterPort;
  layout: RecordLayout;
  waiting: Map<number, (answer: FromWriter) => void>;
}

const WRITER_STOPPED = "The document writer stopped";

/**
 * From how many invoice lines a document is written from the worker: some 4 MB of text, which
 * the page's thread takes tens of milliseconds to write; a smaller document is written here, and
 * no worker (a script engine of its own, with its own memory) runs for it.
 */
export const WORKER_FROM_LINES = 15_000;

function lineCount(document: AppState): number {
  let lines = 0;
  for (const invoice of document.invoices) lines += Array.isArray(invoice.lineItems) ? invoice.lineItems.length : 0;
  return lines;
}

export function createDocumentWriter(
  bridge: Pick<HostBridge, "writePersistedAppState">,
  startPort: () => WriterPort | null = startWriterWorker,
  layoutOptions: Pick<RecordLayoutOptions, "sliceMs" | "nextTask" | "watchGone"> = {},
  fromLines = WORKER_FROM_LINES,
): DocumentWriter {
  const direct = createDirectWriter(bridge);
  let channel: Channel | null = null;
  let stopped = false; // no worker, or it failed: the bridge writes from now on
  let nextId = 1;

  function open(): Channel | null {
    if (channel || stopped) return channel;
    const port = startPort();
    if (!port) {
      stopped = true;
      return null;
    }
    const waiting = new Map<number, (answer: FromWriter) => void>();
    let forgotten: number[] = [];
    const handOver = (records: RecordText[]) => port.postMessage({ kind: "records", records });
    const layout = createRecordLayout({
      ...layoutOptions,
      handOver,
      // Gone records are told in one message, after the texts still on their way.
      onGone(key) {
        forgotten.push(key);
        if (forgotten.length > 1) return;
        setTimeout(() => {
          const made = layout.takeNew();
          if (made.length > 0) handOver(made);
          port.postMessage({ kind: "forget", keys: forgotten });
          forgotten = [];
        }, 0);
      },
    });
    const opened: Channel = { port, layout, waiting };
    port.onmessage = ({ data }) => {
      const resolve = waiting.get(data.id);
      waiting.delete(data.id);
      resolve?.(data);
    };
    port.onerror = () => {
      close(opened);
      stopped = true;
    };
    channel = opened;
    return opened;
  }

  // The worker is let go: its requests are answered as failed (a write is tried again).
  function close(closing: Channel): void {
    closing.port.terminate();
    if (channel === closing) channel = null;
    for (const [id, resolve] of closing.waiting) resolve({ kind: "failed", id, error: WRITER_STOPPED });
    closing.waiting.clear();
  }

  // The document's layout once the worker has all its records; null when the document is written
  // here (a small one, or the worker stopped) or the worker went meanwhile.
  async function prepared(document: AppState): Promise<{ opened: Channel; layout: Layout } | null> {
    if (!channel && lineCount(document) < fromLines) return null;
    const opened = open();
    if (!opened) return null;
    await opened.layout.prepare(document);
    return channel === opened ? { opened, layout: opened.layout.layoutOf(document) } : null;
  }

  function request(
    opened: Channel,
    make: (id: number, entries: LayoutEntry[], records: RecordText[]) => ToWriter,
    entries: LayoutEntry[],
  ): Promise<FromWriter> {
    const id = nextId++;
    return new Promise((resolve) => {
      opened.waiting.set(id, resolve);
      opened.port.postMessage(make(id, entries, opened.layout.takeNew()));
    });
  }

  // A worker that lost a record's text starts over with a new one.
  function failure(opened: Channel, answer: FromWriter & { kind: "failed" }): Error {
    if (answer.error === LOST_RECORDS) close(opened);
    return new Error(answer.error);
  }

  return {
    async write(document, baseRevision) {
      const ready = await prepared(document);
      if (!ready) return channel ? writeFailed(new Error(WRITER_STOPPED)) : direct.write(document, baseRevision);
      const { opened, layout } = ready;
      const answer = await request(
        opened,
        (id, entries, records) => ({ kind: "write", id, layout: entries, records, baseRevision }),
        layout.entries,
      );
      try {
        if (answer.kind === "failed") throw failure(opened, answer);
        if (answer.kind !== "replied") throw new Error("The document writer's answer is not understood");
        return writeOutcomeOf(answer.reply);
      } catch (reason) {
        return writeFailed(reason);
      }
    },
    async copyText(document, limit) {
      const ready = await prepared(document);
      if (!ready) return direct.copyText(document, limit);
      const { opened, layout } = ready;
      if (layout.length > limit) return null;
      const answer = await request(
        opened,
        (id, entries, records) => ({ kind: "text", id, layout: entries, records }),
        layout.entries,
      );
      if (answer.kind === "text") return { text: answer.text, hash: answer.hash };
      if (answer.kind === "failed") failure(opened, answer);
      return direct.copyText(document, limit);
    },
    copyTextNow(document, limit) {
      if (channel && channel.layout.layoutOf(document).length > limit) return null;
      return direct.copyTextNow(document, limit);
    },
  };
}
