// A phone's side of the LAN server without a browser: the window starts the server through its
// shell, and the test pairs over HTTP on 127.0.0.1.
import assert from "node:assert/strict";
import { freePort, inPage } from "./harness.mjs";

/** Starts the window's LAN server on a free port and pairs with it; the page may run `setup`
 * (a function body) first. Returns the server's address and the bearer token. */
export async function startAndPair(driver, { pin = "2468", setup = "" } = {}) {
  const port = await freePort();
  const status = await inPage(
    driver,
    `${setup}
     return __QUORIX_SHELL__.invoke("start_lan_server", { pin: arguments[0], port: arguments[1] });`,
    pin,
    port,
  );
  assert.equal(status.enabled, true);
  const base = `http://127.0.0.1:${port}`;
  const pairing = await fetch(`${base}/api/lan/pair`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({ code: status.pairCode, pin }),
  });
  assert.equal(pairing.status, 200);
  const { token } = await pairing.json();
  return { base, token };
}

/** Follows the server's change notices as a phone does; `sources()` lists the `source` of each
 * state change received so far, once the stream said it is connected. */
export async function followEvents(base, token) {
  const abort = new AbortController();
  const reply = await fetch(`${base}/api/lan/events?token=${encodeURIComponent(token)}`, { signal: abort.signal });
  assert.equal(reply.status, 200);
  const reader = reply.body.pipeThrough(new TextDecoderStream()).getReader();
  const notices = [];
  let text = "";
  let connected;
  const ready = new Promise((resolve) => (connected = resolve));
  void (async () => {
    for (;;) {
      const { value, done } = await reader.read().catch(() => ({ done: true }));
      if (done) return;
      text += value;
      let end;
      while ((end = text.indexOf("\n\n")) >= 0) {
        const data = text
          .slice(0, end)
          .split("\n")
          .find((line) => line.startsWith("data: "));
        text = text.slice(end + 2);
        if (!data) continue;
        const notice = JSON.parse(data.slice("data: ".length));
        if (notice.type === "connected") connected();
        else notices.push(notice);
      }
    }
  })();
  await ready;
  return {
    sources: () => notices.map((notice) => notice.source),
    close: () => abort.abort(),
  };
}
