// Loaded before every unit test file. The files of a worker share one process and one DOM
// (vitest.config.ts), so each starts here from what a fresh one would give it.
import { vi } from "vitest";

if (typeof document !== "undefined") {
  const { cleanup } = await import("@testing-library/react");
  cleanup();
  document.head.replaceChildren();
  document.body.replaceChildren();
  for (const name of document.documentElement.getAttributeNames()) document.documentElement.removeAttribute(name);
  localStorage.clear();
  sessionStorage.clear();
  history.replaceState(null, "", "/");
  // The toast library is loaded once for every file: toasts raised by earlier files go.
  (await import("sonner")).toast.dismiss();
}
// The project's own modules are loaded again, so that no file sees another's module state.
vi.resetModules();
vi.unstubAllGlobals();
vi.unstubAllEnvs();
vi.restoreAllMocks();
vi.useRealTimers();

// What the window loads after its first paint.
const { preloadModalFrame } = await import("./editor/dialogs/ModalFrame");
await preloadModalFrame();
