// Keeps web storage's copy of the document shown up to date: the description (small, and it holds
// the changes not saved) goes at once; the copy's text, costly for a large document, is written
// once the frame is drawn, and meanwhile the description names no copy.
import type { StorageLike } from "./documentText";
import { createWebCopyWriter, type Described, type Kept } from "./webCopy";

export interface WebCopySource {
  describe(): Described;
  /** The text of the document shown. */
  text(): string;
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

  function writeNow(): void {
    if (!queued || !copyWriter) return;
    queued = false;
    if (source.offeredCopy()) return;
    textStale = false;
    kept = copyWriter.write(source.describe(), source.text());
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
      afterFrame(() => {
        const before = kept.copy || kept.changes;
        writeNow();
        if ((kept.copy || kept.changes) !== before) source.onKeptChanged();
      });
    },
    writeNow,
    kept: () => kept,
  };
}
