// Stored documents for the window's tests and benchmarks, and the way to put one in the store.
// The generated records are written as the phone or an older version would store them, without
// totals: the desktop recomputes totals and orders when it loads them.
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { defaultDocument } from "./default-document.mjs";
import { inPage, waitForFrame, APP_ORIGIN } from "./harness.mjs";

const settings = {
  ...defaultDocument().settings,
  businessName: "Atelier Test",
  city: "Casablanca",
  phone: "0522000000",
  paperMode: false,
  footerNote: "",
};

export function client(id, fullName, extra = {}) {
  return {
    id,
    fullName,
    phone: "0612345678",
    city: "Rabat",
    address: "Rue 1",
    createdAt: "2026-01-01T09:00:00.000Z",
    ...extra,
  };
}

/** An invoice of one line at the given price, with the given amount already paid. */
export function invoice(id, clientId, price, paid = 0, issueDate = "2026-03-01") {
  const payments =
    paid > 0
      ? [{ id: `pay-${id}`, invoiceId: id, amount: paid, method: "cash", createdAt: "2026-03-02T10:00:00.000Z" }]
      : [];
  return {
    id,
    invoiceNumber: `FAC-2026-${id}`,
    clientId,
    issueDate,
    lineItems: [{ id: `line-${id}`, description: "Travail", priceExpression: String(price), price, qty: 1 }],
    payments,
    invoiceImages: [],
    totalHT: price,
    tvaAmount: 0,
    total: price,
    paidAmount: paid,
    remainingAmount: price - paid,
    paymentStatus: paid >= price ? "paid" : paid > 0 ? "partial" : "unpaid",
    isSeen: false,
    createdAt: "2026-03-01T09:00:00.000Z",
    updatedAt: "2026-03-01T09:00:00.000Z",
  };
}

export function appDocument({ clients = [], invoices = [], settings: extra = {} } = {}) {
  return {
    version: 1,
    settings: { ...settings, ...extra },
    clients,
    services: [],
    invoices,
    nextInvoiceNumber: invoices.length + 1,
  };
}

const pad = (value, width) => String(value).padStart(width, "0");

export function clientRecord(index) {
  return {
    id: `client-${index}`,
    fullName: `Client ${pad(index, 4)}`,
    phone: `06${pad((index * 7919) % 100000000, 8)}`,
    city: index % 3 === 0 ? "Fès" : "Rabat",
    address: index % 4 === 0 ? "" : `${index} rue des Orangers`,
  };
}

export function invoiceRecord(index, clientCount, { dueDate, paid = 0 } = {}) {
  const id = `inv-${index}`;
  const month = pad((index % 12) + 1, 2);
  const day = pad((index % 28) + 1, 2);
  const lineItems = Array.from({ length: 4 }, (_, j) => {
    const price = 100 + ((index * 7 + j * 13) % 900) + 0.5;
    return {
      id: `line-${index}-${j}`,
      description: `Service ${(index * 3 + j) % 120}`,
      priceExpression: String(price),
      price,
      qty: (j % 3) + 1,
    };
  });
  const payments =
    paid > 0
      ? [{ id: `pay-${index}`, invoiceId: id, amount: paid, method: "cash", createdAt: "2025-06-01T10:00:00.000Z" }]
      : [];
  const invoice = {
    id,
    invoiceNumber: `FAC-2025-${pad(index + 1, 4)}`,
    clientId: `client-${index % clientCount}`,
    issueDate: `2025-${month}-${day}`,
    lineItems,
    payments,
    invoiceImages: [],
    isSeen: false,
    createdAt: "2025-01-01T09:00:00.000Z",
    updatedAt: "2025-01-01T09:00:00.000Z",
  };
  if (dueDate) invoice.dueDate = dueDate;
  return invoice;
}

/** A realistic large document: a third of the invoices partly paid, the rest unpaid. Its
 * settings are left empty, as the phone leaves them: the window fills in its defaults. */
export function largeDocument(invoiceCount, clientCount) {
  const clients = Array.from({ length: clientCount }, (_, i) => clientRecord(i));
  const invoices = Array.from({ length: invoiceCount }, (_, i) =>
    invoiceRecord(i, clientCount, { paid: i % 3 === 0 ? 50 : 0, dueDate: i % 5 === 0 ? "2025-02-01" : undefined }),
  );
  return { ...appDocument({ clients, invoices }), settings: {} };
}

/** Replaces the stored document through the host, then opens the path on a fresh page. A page
 * still loading may write its own document over ours, so the write is repeated until it holds. */
export async function openWithDocument(driver, document, path) {
  const text = JSON.stringify(document);
  for (let attempt = 0; ; attempt += 1) {
    await inPage(
      driver,
      `await __QUORIX_SHELL__.invoke("write_persisted_app_state", { appStateJson: arguments[0] });`,
      text,
    );
    await driver.get(`${APP_ORIGIN}${path}`);
    await waitForFrame(driver);
    const stored = await storedDocument(driver);
    if (stored.clients.length === document.clients.length && stored.invoices.length === document.invoices.length)
      return;
    if (attempt === 5) throw new Error("the stored document was replaced by the page's own");
  }
}

/**
 * Stores a document's text in a profile before its window starts, in the store's own layout
 * (64 KiB pages, write-ahead log), as a user's earlier session left it: a document of many MB
 * never goes through WebDriver.
 */
export function storeBeforeStart(profile, document) {
  mkdirSync(profile.appDataDir, { recursive: true });
  const file = join(profile.home, "stored-document.json");
  writeFileSync(file, typeof document === "string" ? document : JSON.stringify(document));
  execFileSync("sqlite3", [
    join(profile.appDataDir, "pelmacori.db"),
    `PRAGMA page_size = 65536; PRAGMA journal_mode = WAL;
     CREATE TABLE IF NOT EXISTS app_state_store (id INTEGER PRIMARY KEY CHECK (id = 1), state_json TEXT NOT NULL,
       updated_at TEXT NOT NULL);
     INSERT OR REPLACE INTO app_state_store VALUES (1, CAST(readfile('${file}') AS TEXT), '0');`,
  ]);
  rmSync(file);
}

/** The stored document's text (null when none is stored), read through the host. */
export async function storedText(driver) {
  const reply = await inPage(driver, `return __QUORIX_SHELL__.invoke("read_persisted_app_state");`);
  return reply.text;
}

export async function storedDocument(driver) {
  return JSON.parse(await storedText(driver));
}

/** The stored document's text read from the database file itself (the window may be closed). */
export function storedTextOnDisk(appDataDir) {
  return execFileSync(
    "sqlite3",
    [join(appDataDir, "pelmacori.db"), "SELECT state_json FROM app_state_store WHERE id = 1"],
    {
      encoding: "utf8",
    },
  ).replace(/\n$/, "");
}

/** Holds SQLite's exclusive lock on the database file, through SQLite's own shell, until the
 * returned function is called: another program writing to it. */
export async function holdWriteLock(dbPath) {
  const holder = spawn("sqlite3", [dbPath], { stdio: ["pipe", "pipe", "inherit"] });
  const exited = new Promise((resolve) => holder.once("exit", resolve));
  await new Promise((resolve, reject) => {
    holder.once("error", reject);
    holder.stdout.on("data", (chunk) => String(chunk).includes("locked") && resolve());
    holder.stdin.write("BEGIN EXCLUSIVE;\n.print locked\n");
  });
  return async () => {
    holder.stdin.end("COMMIT;\n");
    await exited;
  };
}
