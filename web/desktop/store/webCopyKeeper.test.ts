import { describe, expect, it } from "vitest";
import { documentWith } from "./document/testSupport";
import { textHash } from "./document/textHash";
import type { AppState } from "./document/types";
import type { CopyText } from "./host/documentWriter";
import { WEB_COPY_SYNC_KEY, WEB_STORAGE_KEY, type Described } from "./webCopy";
import { createWebCopyKeeper } from "./webCopyKeeper";

function memoryStorage() {
  const data = new Map<string, string>();
  return {
    data,
    getItem: (key: string) => data.get(key) ?? null,
    setItem: (key: string, value: string) => void data.set(key, value),
    removeItem: (key: string) => void data.delete(key),
  };
}

const copyOf = (document: AppState): CopyText => {
  const text = JSON.stringify(document);
  return { text, hash: textHash(text) };
};

// A keeper whose copies' texts come when the test lets them, as the writer's worker answers.
function keeperOn(storage: ReturnType<typeof memoryStorage>, limit = Infinity) {
  const frames: Array<() => void> = [];
  const asked: Array<{ document: AppState; answer: () => Promise<void> }> = [];
  let shown = documentWith({});
  let described: Described = { revision: "r1", saved: false, changes: [], offer: null };
  const keeper = createWebCopyKeeper(storage, (run) => frames.push(run), {
    describe: () => described,
    shown: () => shown,
    copyText: (document) =>
      new Promise((resolve) => {
        const answer = async () => {
          resolve(JSON.stringify(document).length > limit ? null : copyOf(document));
          await new Promise((settled) => setTimeout(settled, 0));
        };
        asked.push({ document, answer });
      }),
    copyTextNow: (document) => (JSON.stringify(document).length > limit ? null : copyOf(document)),
    offeredCopy: () => null,
    onKeptChanged: () => {},
  });
  return {
    keeper,
    asked,
    show(document: AppState, description: Described = described) {
      shown = document;
      described = description;
      keeper.keep(true);
    },
    drawFrame: () => frames.splice(0).forEach((run) => run()),
    description: () => JSON.parse(storage.data.get(WEB_COPY_SYNC_KEY) ?? "null"),
  };
}

describe("web storage's copy", () => {
  it("is written when its text comes, and of the newer document when the one shown moved meanwhile", async () => {
    const storage = memoryStorage();
    const page = keeperOn(storage);
    const first = documentWith({ nextInvoiceNumber: 2 });
    const second = documentWith({ nextInvoiceNumber: 3 });
    page.show(first);
    expect(page.description()).toMatchObject({ hash: null }); // no copy named while its text is on its way
    page.drawFrame();
    page.show(second, { revision: "r1", saved: false, changes: [], offer: null });
    await page.asked[0]?.answer(); // the first document's text, too late
    expect(storage.data.has(WEB_STORAGE_KEY)).toBe(false);
    expect(page.description()).toMatchObject({ hash: null });
    page.drawFrame();
    expect(page.asked[1]?.document).toBe(second);
    await page.asked[1]?.answer();
    expect(storage.data.get(WEB_STORAGE_KEY)).toBe(JSON.stringify(second));
    expect(page.description()).toMatchObject({ hash: textHash(JSON.stringify(second)) });
    expect(page.keeper.kept()).toEqual({ copy: true, changes: true });
  });

  it("is dropped, with its hash, for a document too large for web storage; the changes stay described", async () => {
    const storage = memoryStorage();
    const small = documentWith({});
    const page = keeperOn(storage, JSON.stringify(small).length);
    page.show(small);
    page.drawFrame();
    await page.asked[0]?.answer();
    expect(storage.data.has(WEB_STORAGE_KEY)).toBe(true);
    const changes = [{ name: "saveSettings", args: [{ businessName: "x".repeat(50) }] }];
    page.show(documentWith({ nextInvoiceNumber: 1000 }), { revision: "r1", saved: false, changes } as Described);
    page.drawFrame();
    await page.asked[1]?.answer();
    expect(storage.data.has(WEB_STORAGE_KEY)).toBe(false);
    expect(page.description()).toEqual({ revision: "r1", saved: false, changes, hash: null });
    expect(page.keeper.kept()).toEqual({ copy: false, changes: true });
  });

  it("is written at once when the window closes, even while a text is on its way", async () => {
    const storage = memoryStorage();
    const page = keeperOn(storage);
    const document = documentWith({ nextInvoiceNumber: 7 });
    page.show(document);
    page.drawFrame();
    page.keeper.writeNow();
    expect(storage.data.get(WEB_STORAGE_KEY)).toBe(JSON.stringify(document));
    await page.asked[0]?.answer(); // the worker's answer changes nothing now
    expect(page.description()).toMatchObject({ hash: textHash(JSON.stringify(document)) });
  });

  it("is not sent to web storage again when it already holds that text, as after a start", async () => {
    const storage = memoryStorage();
    const loaded = documentWith({ nextInvoiceNumber: 5 });
    storage.data.set(WEB_STORAGE_KEY, JSON.stringify(loaded)); // the previous session's copy
    const written: string[] = [];
    const page = keeperOn({
      ...storage,
      setItem(key: string, value: string) {
        written.push(key);
        storage.data.set(key, value);
      },
    });
    page.show(loaded);
    page.drawFrame();
    await page.asked[0]?.answer();
    expect(written).toEqual([WEB_COPY_SYNC_KEY, WEB_COPY_SYNC_KEY]);
    expect(page.description()).toMatchObject({ hash: textHash(JSON.stringify(loaded)) });
    expect(page.keeper.kept()).toEqual({ copy: true, changes: true });

    const changed = documentWith({ nextInvoiceNumber: 6 });
    page.show(changed);
    page.drawFrame();
    await page.asked[1]?.answer();
    expect(storage.data.get(WEB_STORAGE_KEY)).toBe(JSON.stringify(changed));
    expect(page.description()).toMatchObject({ hash: textHash(JSON.stringify(changed)) });
  });
});
