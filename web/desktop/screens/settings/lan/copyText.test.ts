// @vitest-environment jsdom
import { describe, expect, it, vi } from "vitest";
import { copyText } from "./copyText";

function deps(clipboardWorks: boolean, commandWorks: boolean) {
  const toasts = { success: vi.fn(), error: vi.fn() };
  const writeText = vi.fn(async () => {
    if (!clipboardWorks) throw new Error("denied");
  });
  document.execCommand = vi.fn(() => {
    if (!commandWorks) throw new Error("no copy command");
    return true;
  });
  return { toasts, writeText, value: { clipboard: { writeText }, document, toasts } };
}

describe("copying an address", () => {
  it("copies through the clipboard", async () => {
    const { toasts, writeText, value } = deps(true, true);
    await copyText("http://192.168.1.20:8787", "URL LAN", value);
    expect(writeText).toHaveBeenCalledWith("http://192.168.1.20:8787");
    expect(toasts.success).toHaveBeenCalledWith("URL LAN copié");
    expect(document.execCommand).not.toHaveBeenCalled();
  });

  it("falls back on the page's copy command and leaves no text area behind", async () => {
    const { toasts, value } = deps(false, true);
    await copyText("http://10.0.0.5:8787", "URL de secours", value);
    expect(document.execCommand).toHaveBeenCalledWith("copy");
    expect(toasts.success).toHaveBeenCalledWith("URL de secours copié");
    expect(document.querySelector("textarea")).toBeNull();
  });

  it("says only that copying failed when both ways fail", async () => {
    const { toasts, value } = deps(false, false);
    await copyText("x", "URL LAN", value);
    expect(toasts.error).toHaveBeenCalledWith("Impossible de copier automatiquement");
    expect(toasts.success).not.toHaveBeenCalled();
    expect(document.querySelector("textarea")).toBeNull();
  });
});
