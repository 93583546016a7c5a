import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import * as actions from "../document/actions";
import { migrateAppState } from "../document/migrate";
import { client, createTestEnv, documentWith, invoice, line } from "../document/testSupport";
import { textHash } from "../document/textHash";
import type { AppState } from "../document/types";
import type { DocumentWriteOutcome } from "./bridge";
import { createWriterCore } from "./documentWriterCore";
import type { FromWriter, ToWriter } from "./documentWriterProtocol";
import { createDocumentWriter, type WriterPort } from "./documentWriter";

const decoder = new TextDecoder();

interface FakeWorker {
  port: WriterPort;
  /** The messages the page sent, in order. */
  sent: ToWriter[];
  /** The bodies the worker posted to the host. */
  bodies: string[];
  /** The next replies of the host to a post (then `{saved: true}`). */
  replies: Array<{ ok: boolean; text: string }>;
  terminated: boolean;
}

// The worker's own code, run in this thread behind a port that answers a task later.
function fakeWorker(): FakeWorker {
  const worker: FakeWorker = { sent: [], bodies: [], replies: [], terminated: false, port: null as never };
  let revision = 0;
  const handle = createWriterCore(async (body) => {
    worker.bodies.push(decoder.decode(body));
    return worker.replies.shift() ?? { ok: true, text: JSON.stringify({ saved: true, revision: `r${++revision}` }) };
  });
  worker.port = {
    onmessage: null,
    onerror: null,
    terminate: () => void (worker.terminated = true),
    postMessage(message) {
      worker.sent.push(structuredClone(message));
      const copy = structuredClone(message);
      void handle(copy).then((answer: FromWriter | null) => {
        if (answer && !worker.terminated) setTimeout(() => worker.port.onmessage?.({ data: answer }), 0);
      });
    },
  };
  return worker;
}

const header = (baseRevision?: string) =>
  `${JSON.stringify({
    cmd: "write_persisted_app_state",
    args: baseRevision === undefined ? {} : { baseRevision },
    textArg: "appStateJson",
  })}\n`;

const env = createTestEnv("2026-03-05T10:00:00.000Z");

/** A document as loading leaves it: totals right, items remembered. */
function sample(): AppState {
  const stored = documentWith({
    clients: [client("client-1", "Amal"), client("client-2", "نادية التازي 2", { notes: "Préfère le matin" })],
    invoices: [
      invoice({ id: "inv-b", issueDate: "2026-03-02", lineItems: [line(40, 'Pose "porte" \\ vitrée')] }),
      invoice({ id: "inv-a", issueDate: "2026-03-01", lineItems: [line(100), line(9.5, "Câble", { unit: "m²" })] }),
    ],
    nextInvoiceNumber: 3,
  });
  return migrateAppState(JSON.parse(JSON.stringify(stored)), env);
}

/** The documents a session goes through: every kind of change, one after the other. */
function session(): AppState[] {
  const documents = [sample()];
  const next = (change: (state: AppState) => AppState) => documents.push(change(documents.at(-1) as AppState));
  next(
    (state) =>
      actions.createInvoice(state, env, {
        clientId: "client-2",
        issueDate: "2026-03-05",
        lineItems: [{ description: "Enduit", priceExpression: "2*150", price: 300 }],
      }).state,
  );
  next((state) => actions.addPayment(state, env, "inv-a", { amount: 20, method: "cash", note: "Acompte" }).state);
  next(
    (state) =>
      actions.updateInvoice(state, env, "inv-b", {
        clientId: "client-1",
        issueDate: "2026-03-04",
        notes: "ok",
        lineItems: [{ description: "Peinture", priceExpression: "7", price: 7 }],
      }).state,
  );
  next((state) => actions.createClient(state, env, { fullName: "Badr", phone: "", city: "Fès" }).state);
  next((state) => actions.deleteInvoice(state, env, "inv-a").state);
  // Values JSON leaves out or writes as null, and a key order of the document's own.
  next((state) => ({ ...state, settings: { ...state.settings, watermark: undefined, tvaRate: Number.NaN } as never }));
  next(
    (state) => ({ ...Object.fromEntries(Object.entries(state).reverse()), extra: undefined }) as unknown as AppState,
  );
  return documents;
}

const noBridge = {
  writePersistedAppState: vi.fn(async (): Promise<DocumentWriteOutcome> => ({ kind: "saved", revision: "bridge" })),
};

let consoleError: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  consoleError = vi.spyOn(console, "error").mockImplementation(() => {});
  noBridge.writePersistedAppState.mockClear();
});
afterEach(() => consoleError.mockRestore());

describe("the document writer's worker road", () => {
  it("sends every document exactly as JSON.stringify writes it, after the write's header line", async () => {
    const worker = fakeWorker();
    const writer = createDocumentWriter(noBridge, () => worker.port, {}, 0);
    const outcomes: DocumentWriteOutcome[] = [];
    const documents = session();
    for (const [index, document] of documents.entries()) {
      outcomes.push(await writer.write(document, index === 0 ? null : `r${index}`));
    }
    expect(worker.bodies).toEqual(
      documents.map((document, index) => header(index === 0 ? undefined : `r${index}`) + JSON.stringify(document)),
    );
    expect(outcomes.at(-1)).toEqual({ kind: "saved", revision: `r${outcomes.length}` });
    expect(noBridge.writePersistedAppState).not.toHaveBeenCalled();
  });

  it("hands each record's text over once, and only the records a change made afterwards", async () => {
    const worker = fakeWorker();
    const writer = createDocumentWriter(noBridge, () => worker.port, {}, 0);
    const first = sample();
    await writer.write(first, "r0");
    const handed = () => worker.sent.flatMap((message) => ("records" in message ? message.records : []));
    const records = first.clients.length + first.services.length + first.invoices.length;
    expect(handed()).toHaveLength(records);
    const paid = actions.addPayment(first, env, "inv-a", { amount: 20, method: "cash" }).state;
    await writer.write(paid, "r1");
    expect(
      handed()
        .slice(records)
        .map(([, text]) => JSON.parse(text).id),
    ).toEqual(["inv-a"]);
    expect(worker.bodies.at(-1)).toBe(header("r1") + JSON.stringify(paid));
  });

  it("answers the host's refusal, a stale base and a reply it does not understand", async () => {
    const worker = fakeWorker();
    const writer = createDocumentWriter(noBridge, () => worker.port, {}, 0);
    const document = sample();
    worker.replies.push(
      { ok: false, text: "disk I/O error" },
      { ok: true, text: JSON.stringify({ saved: false, revision: "r9" }) },
      { ok: true, text: "[]" },
    );
    const refused = await writer.write(document, "r1");
    expect(refused.kind === "failed" && refused.error.message).toBe("disk I/O error");
    expect(await writer.write(document, "r1")).toEqual({ kind: "stale", revision: "r9" });
    expect(await writer.write(document, "r1")).toMatchObject({ kind: "failed" });
    expect(consoleError).toHaveBeenCalledWith("write_persisted_app_state_error", expect.any(Error));
  });

  it("tells the worker which records are gone, after the texts still on their way", async () => {
    const worker = fakeWorker();
    let gone: (key: number) => void = () => {};
    const keys = new Map<object, number>();
    const writer = createDocumentWriter(
      noBridge,
      () => worker.port,
      {
        watchGone: (onGone) => {
          gone = onGone;
          return (record, key) => void keys.set(record, key);
        },
      },
      0,
    );
    const document = sample();
    await writer.write(document, "r0");
    const paid = actions.addPayment(document, env, "inv-a", { amount: 20, method: "cash" }).state;
    await writer.write(paid, "r1");
    gone(keys.get(document.invoices[1] as object) as number); // the unpaid version of inv-a
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(worker.sent.at(-1)).toEqual({ kind: "forget", keys: [keys.get(document.invoices[1] as object)] });
    await writer.write(paid, "r2");
    expect(worker.bodies.at(-1)).toBe(header("r2") + JSON.stringify(paid));
  });

  it("starts over with a new worker when one lost a record the page still holds", async () => {
    const workers: FakeWorker[] = [];
    let gone: (key: number) => void = () => {};
    const writer = createDocumentWriter(
      noBridge,
      () => {
        workers.push(fakeWorker());
        return (workers.at(-1) as FakeWorker).port;
      },
      {
        watchGone: (onGone) => {
          gone = onGone;
          return () => {};
        },
      },
      0,
    );
    const document = sample();
    await writer.write(document, "r0");
    gone(1); // a record still in the document: a fault, which must not write a wrong text
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(await writer.write(document, "r1")).toMatchObject({ kind: "failed" });
    expect(workers[0]?.terminated).toBe(true);
    expect(await writer.write(document, "r1")).toEqual({ kind: "saved", revision: "r1" });
    expect(workers[1]?.bodies).toEqual([header("r1") + JSON.stringify(document)]);
  });

  it("writes through the bridge once the worker stopped, and answers the write under way as failed", async () => {
    const worker = fakeWorker();
    const writer = createDocumentWriter(noBridge, () => worker.port, {}, 0);
    const document = sample();
    worker.port.postMessage = () => {}; // the worker never answers...
    const underWay = writer.write(document, "r0");
    await new Promise((resolve) => setTimeout(resolve, 0));
    worker.port.onerror?.(new Event("error")); // ...it failed
    expect(await underWay).toMatchObject({ kind: "failed" });
    expect(await writer.write(document, "r0")).toEqual({ kind: "saved", revision: "bridge" });
    expect(noBridge.writePersistedAppState).toHaveBeenCalledWith(JSON.stringify(document), "r0");
  });

  it("makes the records' texts a slice at a time, letting the page run between slices", async () => {
    const worker = fakeWorker();
    let slices = 0;
    const writer = createDocumentWriter(
      noBridge,
      () => worker.port,
      {
        sliceMs: 0,
        nextTask: async () => void (slices += 1),
      },
      0,
    );
    const many = documentWith({
      invoices: Array.from({ length: 100 }, (_, i) => invoice({ id: `inv-${i}`, lineItems: [line(i)] })),
    });
    await writer.write(many, "r0");
    expect(slices).toBeGreaterThanOrEqual(3); // a look at the clock every 32 records
    const handOvers = worker.sent.filter((message) => message.kind === "records");
    expect(handOvers.length).toBe(slices + 1);
    expect(worker.bodies).toEqual([header("r0") + JSON.stringify(many)]);
  });

  it("gives web storage's copy with its hash, or nothing for a text longer than the limit", async () => {
    const worker = fakeWorker();
    const writer = createDocumentWriter(noBridge, () => worker.port, {}, 0);
    const document = sample();
    const text = JSON.stringify(document);
    expect(await writer.copyText(document, text.length)).toEqual({ text, hash: textHash(text) });
    expect(await writer.copyText(document, text.length - 1)).toBeNull();
    expect(writer.copyTextNow(document, text.length - 1)).toBeNull();
    expect(writer.copyTextNow(document, text.length)).toEqual({ text, hash: textHash(text) });
  });
});

describe("a small document", () => {
  it("is written on the page's thread without a worker, until it grows past the mark", async () => {
    let started = 0;
    const worker = fakeWorker();
    const lines = (document: AppState) => document.invoices.reduce((sum, i) => sum + i.lineItems.length, 0);
    const document = sample();
    const writer = createDocumentWriter(noBridge, () => (started++, worker.port), {}, lines(document) + 1);
    expect(await writer.write(document, "r0")).toEqual({ kind: "saved", revision: "bridge" });
    expect(started).toBe(0);
    const grown = actions.updateInvoice(document, env, "inv-b", {
      clientId: "client-1",
      issueDate: "2026-03-02",
      lineItems: [
        { description: "Pose", priceExpression: "1", price: 1 },
        { description: "Dépose", priceExpression: "2", price: 2 },
      ],
    }).state;
    expect(await writer.write(grown, "r1")).toEqual({ kind: "saved", revision: "r1" });
    expect(started).toBe(1);
    expect(worker.bodies).toEqual([header("r1") + JSON.stringify(grown)]);
  });
});

describe("without a worker", () => {
  it("writes through the bridge, the document as one text", async () => {
    const writer = createDocumentWriter(noBridge, () => null);
    const document = sample();
    expect(await writer.write(document, null)).toEqual({ kind: "saved", revision: "bridge" });
    expect(noBridge.writePersistedAppState).toHaveBeenCalledWith(JSON.stringify(document), null);
    expect(await writer.copyText(document, 10)).toBeNull();
  });
});
