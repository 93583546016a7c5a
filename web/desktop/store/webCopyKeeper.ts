// Keeps web storage's copy of the document shown up to date: the description (small, and it holds
// the changes not saved) goes at once; the copy's text, costly for a large document, is made off
// the page's thread once the frame is drawn and written when it comes, and meanwhile the
// description names no copy. A document too large for web storage gets no copy.
import type { AppState } from "./document/types";
import type { StorageLike } from "./documentText";
import type { CopyText } from "./host/documentWriter";
import { createWebCopyWriter, type Described, type Kept } from "./webCopy";

export interface WebCopySource {
  describe(): Described;
  /** The document shown. */
  shown(): AppState;
  /** A document's text and hash; null when it is too large for web storage. */
  copyText(document: AppState): Promise<CopyText | null>;
  /** The same at once (the window may close next). */
  copyTextNow(document: AppState): CopyText | null;
  /** A copy offered back to the user, which keeps the copy's place until the user answers. */
  offeredCopy(): { text: string; hash: string } | null;
  /** A copy written late changed what web storage keeps. */
  onKeptChanged(): void;
}

export interface WebCopyKeeper {
  /** Describes the document now; `shownChanged`: its text is written after the frame. */
  keep(shownChanged: boolean): void;
  /** Writes a text still waiting for the frame now (the window may close next). */
  writeNow(): void;
  kept(): Kept;
}

export function createWebCopyKeeper(
  storage: StorageLike | null,
  afterFrame: (run: () => void) => void,
  source: WebCopySource,
): WebCopyKeeper {
  const copyWriter = storage ? createWebCopyWriter(storage) : null;
  let kept: Kept = copyWriter ? { copy: true, changes: true } : { copy: false, changes: false };
  let textStale = false;
  let queued = false;

  // The copy's text is made only when it is to be written: not while a copy offered back holds
  // its place.
  function store(textOf: () => CopyText | null): void {
    if (!copyWriter) return;
    queued = false;
    if (source.offeredCopy()) return;
    textStale = false;
    const copy = textOf();
    kept = copy ? copyWriter.write(source.describe(), copy.text, copy.hash) : copyWriter.drop(source.describe());
  }

  function writeNow(): void {
    if (queued) store(() => source.copyTextNow(source.shown()));
  }

  // The text of the document shown when the frame is drawn; one that changed meanwhile is taken
  // again after the next frame.
  async function writeLater(): Promise<void> {
    if (!queued) return;
    const document = source.shown();
    const copy = await source.copyText(document);
    if (!queued) return; // written at once meanwhile
    if (source.shown() !== document) {
      afterFrame(() => void writeLater());
      return;
    }
    const before = kept.copy || kept.changes;
    store(() => copy);
    if ((kept.copy || kept.changes) !== before) source.onKeptChanged();
  }

  return {
    keep(shownChanged) {
      if (!copyWriter) return;
      if (shownChanged) textStale = true;
      const offered = source.offeredCopy();
      if (offered) {
        // The document shown is written once the user has answered.
        textStale = true;
        kept = copyWriter.hold(source.describe(), offered);
        return;
      }
      kept = copyWriter.describe(source.describe(), !textStale);
      if (!textStale || queued) return;
      queued = true;
      afterFrame(() => void writeLater());
    },
    writeNow,
    kept: () => kept,
  };
}
