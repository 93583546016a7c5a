// The development server that the companion's browser tests run against: it serves the
// companion, pairs with its code and PIN, reports a phone's save, takes desktop saves, and
// restarts on the same port and database.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, test } from "node:test";
import { startLanDevServer } from "./lan-dev-server.mjs";

const dir = mkdtempSync(join(tmpdir(), "qt-lan-dev-test-"));
after(() => rmSync(dir, { recursive: true, force: true }));

async function pair(server, pin) {
  const reply = await fetch(`${server.url}api/lan/pair`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ code: server.pairCode, pin }),
  });
  assert.equal(reply.status, 200);
  return (await reply.json()).token;
}

const readState = (server, token) =>
  fetch(`${server.url}api/lan/state`, { headers: { Authorization: `Bearer ${token}` } });

test("serves, pairs, reports saves both ways, and restarts on its port and database", async () => {
  const db = join(dir, "pelmacori.db");
  const documentPath = join(dir, "desktop.json");
  writeFileSync(documentPath, JSON.stringify({ version: 1, clients: [{ id: "client-1", name: "Atlas" }] }));

  const first = await startLanDevServer({ db, pin: "4321" });
  try {
    assert.match(first.url, /^http:\/\/127\.0\.0\.1:\d+\/$/);
    assert.match(first.pairCode, /^\d{6}$/);
    const page = await fetch(first.url);
    assert.equal(page.headers.get("content-type"), "text/html; charset=utf-8");
    assert.match(await page.text(), /^<!doctype html>/i);

    const token = await pair(first, "4321");
    // A fresh database holds no document: the write names that.
    const put = await fetch(`${first.url}api/lan/state`, {
      method: "PUT",
      headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json", "If-Match": '"none"' },
      body: JSON.stringify({ version: 1, clients: [] }),
    });
    assert.equal(put.status, 200);
    assert.match(put.headers.get("etag"), /^"[0-9a-f]{32}"$/);
    const event = await first.waitForEvent();
    assert.equal(event.event, "desktop-app-state-changed");
    assert.equal(event.payload.source, "lan_put");

    await first.write(documentPath);
    assert.deepEqual((await (await readState(first, token)).json()).clients, [{ id: "client-1", name: "Atlas" }]);
    await assert.rejects(first.write(join(dir, "missing.json")), /cannot read/);
  } finally {
    await first.stop();
  }

  const second = await startLanDevServer({ db, port: first.port });
  try {
    assert.equal(second.port, first.port);
    const token = await pair(second, "1234");
    assert.deepEqual((await (await readState(second, token)).json()).clients, [{ id: "client-1", name: "Atlas" }]);
  } finally {
    await second.stop();
  }
});
