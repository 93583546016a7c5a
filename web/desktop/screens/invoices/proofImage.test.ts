import { describe, expect, it } from "vitest";
import { proofSource } from "./proofImage";

describe("which proof images are shown", () => {
  const fs = (path: unknown) => ({ storage: "fs", path, previewUrl: "http://tracker.example/x.png" });
  it.each([
    [
      fs("attachments/fac-2026-0007/proof-1765731234567.PNG"),
      { kind: "file", path: "attachments/fac-2026-0007/proof-1765731234567.PNG" },
    ],
    [
      { storage: "inline", path: "data:image/png;base64,iVBO" },
      { kind: "inline", url: "data:image/png;base64,iVBO" },
    ],
    [fs("attachments/../../.ssh/id.png"), null],
    [fs("/etc/passwd"), null],
    [fs("attachments/a/b/c.png"), null],
    [fs("attachments/fac/proof-1.png?x=1"), null],
    [fs(42), null],
    [{ storage: "inline", path: "javascript:alert(1)" }, null],
    [{ storage: "inline", path: "data:text/html,<script>" }, null],
    [{ storage: "other", path: "attachments/fac/proof-1.png" }, null],
    [null, null],
    ["attachments/fac/proof-1.png", null],
  ])("%j gives %j", (image, expected) => {
    expect(proofSource(image)).toEqual(expected);
  });
});
