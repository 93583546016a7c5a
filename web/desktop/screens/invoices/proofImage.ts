// Which stored proof images may be shown. A document can come from a phone, so an image record
// is trusted only for a file under attachments/ (shown through the file protocol) or an inline
// image; any other path or URL shows nothing.
import { isPlainObject, textOf } from "../../store/document/values";

export type ProofSource = { kind: "inline"; url: string } | { kind: "file"; path: string };

/** The paths the proof saving writes: attachments/<folder>/<kind>-<time>.<extension>. */
const ATTACHMENT_PATH = /^attachments\/[a-z0-9-]+\/[A-Za-z0-9_-]+\.[A-Za-z0-9]{1,10}$/;
const INLINE_IMAGE = /^data:image\//i;

export function proofSource(image: unknown): ProofSource | null {
  if (!isPlainObject(image)) return null;
  const path = textOf(image.path);
  if (image.storage === "fs") return ATTACHMENT_PATH.test(path) ? { kind: "file", path } : null;
  if (image.storage === "inline" && INLINE_IMAGE.test(path)) return { kind: "inline", url: path };
  return null;
}
