// The document writer's worker (see documentWriter.ts): the records' texts live here, and each
// document is put together and sent to the host from here, off the page's thread.
import { createWriterCore } from "./documentWriterCore";
import type { FromWriter, ToWriter } from "./documentWriterProtocol";

// The shell's command channel: the window reads the body (a header line, then the document's text)
// on its command thread, in the same queue as the page's other commands.
const COMMAND_URL = "app://localhost/command";

const scope = globalThis as unknown as {
  onmessage: ((event: MessageEvent<ToWriter>) => void) | null;
  postMessage(message: FromWriter): void;
};

// A body over 1 MiB goes in parts, as the shell's own write sends it: the window copies each
// request's body on its main thread as it comes. The first POST is the call and gets its reply;
// the others follow it one at a time (requests that come together are taken in one stretch), each
// named by the call and its index.
const WHOLE_BYTES = 1024 * 1024;
const PART_BYTES = 512 * 1024;

function post(body: Uint8Array<ArrayBuffer>): Promise<Response> {
  if (body.length <= WHOLE_BYTES) return fetch(COMMAND_URL, { method: "POST", body });
  const count = Math.ceil(body.length / PART_BYTES);
  const call = `${COMMAND_URL}?call=${crypto.randomUUID()}&parts=${count}`;
  const part = (index: number): RequestInit => ({
    method: "POST",
    body: body.subarray(index * PART_BYTES, (index + 1) * PART_BYTES),
  });
  const reply = fetch(call, part(0));
  void (async () => {
    for (let index = 1; index < count; index++) await fetch(`${call}&part=${index}`, part(index));
  })().catch(() => {});
  return reply;
}

const handle = createWriterCore(async (body) => {
  const response = await post(body);
  return { ok: response.ok, text: await response.text() };
});

// Messages are taken in order: each one's records are in place before the next one is read.
scope.onmessage = (event) => {
  void handle(event.data).then((answer) => {
    if (answer) scope.postMessage(answer);
  });
};
