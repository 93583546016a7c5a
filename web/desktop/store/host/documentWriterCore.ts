// What the document writer's worker does with each message of the page: keeps records' texts,
// and puts a document together to send it to the host or to hand its text back for web storage.
// Plain, so tests run it without a worker.
import { textHash } from "../document/textHash";
import { createRecordStore, MissingRecordError } from "./documentAssembly";
import { LOST_RECORDS, type FromWriter, type ToWriter } from "./documentWriterProtocol";

/** Sends a command's body (a header line, then the document) to the host: its status and reply. */
export type PostCommand = (body: Uint8Array<ArrayBuffer>) => Promise<{ ok: boolean; text: string }>;

// The header line of the write, as the shell's own write sends it: the text that follows is the
// argument "appStateJson".
function writeHeader(baseRevision: string | null): string {
  const args = baseRevision === null ? {} : { baseRevision };
  return `${JSON.stringify({ cmd: "write_persisted_app_state", args, textArg: "appStateJson" })}\n`;
}

const describe = (error: unknown) => String(error instanceof Error ? error.message : error);

export function createWriterCore(post: PostCommand): (message: ToWriter) => Promise<FromWriter | null> {
  const store = createRecordStore();
  const decoder = new TextDecoder();

  async function write(message: ToWriter & { kind: "write" }): Promise<FromWriter> {
    const answer = await post(store.bytes(message.layout, writeHeader(message.baseRevision)));
    if (!answer.ok) return { kind: "failed", id: message.id, error: answer.text };
    return { kind: "replied", id: message.id, reply: JSON.parse(answer.text) as unknown };
  }

  return async (message) => {
    if (message.kind === "records") {
      store.take(message.records);
      return null;
    }
    if (message.kind === "forget") {
      store.forget(message.keys);
      return null;
    }
    try {
      store.take(message.records);
      if (message.kind === "write") return await write(message);
      const text = decoder.decode(store.bytes(message.layout));
      return { kind: "text", id: message.id, text, hash: textHash(text) };
    } catch (error) {
      const lost = error instanceof MissingRecordError;
      return { kind: "failed", id: message.id, error: lost ? LOST_RECORDS : describe(error) };
    }
  };
}
