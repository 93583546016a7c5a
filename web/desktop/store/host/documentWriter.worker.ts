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

const handle = createWriterCore(async (body) => {
  const response = await fetch(COMMAND_URL, { method: "POST", body });
  return { ok: response.ok, text: await response.text() };
});

// Messages are taken in order: each one's records are in place before the next one is read.
scope.onmessage = (event) => {
  void handle(event.data).then((answer) => {
    if (answer) scope.postMessage(answer);
  });
};
