// Copies a text for the user: the clipboard first, then the page's copy command.
import type { Toasts } from "../../shared/toasts";

export interface CopyDeps {
  clipboard: Pick<Clipboard, "writeText"> | undefined;
  document: Document;
  toasts: Toasts;
}

export function pageCopyDeps(toasts: Toasts): CopyDeps {
  return { clipboard: globalThis.navigator?.clipboard, document: globalThis.document, toasts };
}

function copyThroughPage(page: Document, text: string): void {
  const area = page.createElement("textarea");
  area.value = text;
  area.setAttribute("readonly", "");
  area.style.position = "fixed";
  area.style.opacity = "0";
  page.body.appendChild(area);
  try {
    area.select();
    page.execCommand("copy");
  } finally {
    area.remove();
  }
}

export async function copyText(text: string, label: string, deps: CopyDeps): Promise<void> {
  const copied = `${label} copié`;
  try {
    if (!deps.clipboard) throw new Error("No clipboard");
    await deps.clipboard.writeText(text);
    deps.toasts.success(copied);
    return;
  } catch {
    // The clipboard is refused or missing: fall back on the page's copy command.
  }
  try {
    copyThroughPage(deps.document, text);
    deps.toasts.success(copied);
  } catch {
    deps.toasts.error("Impossible de copier automatiquement");
  }
}
