// The dimmed overlay every modal dialog stands on. While it is open the keys stay inside it, so
// nothing typed reaches the page behind (a navigation link there would drop the typed work), and
// on closing the focus goes back to the control that opened it.
import type { FocusTrap as FocusTrapComponent } from "focus-trap-react";
import { lazy, Suspense, useRef, useState, type HTMLAttributes, type KeyboardEvent, type ReactNode } from "react";

// The key trap's library is kept out of the start-up script: no dialog is open at start, and the
// window loads it once the document is shown (`preloadModalFrame`), long before a dialog opens.
let loadedTrap: typeof FocusTrapComponent | null = null;
let trapLoading: Promise<typeof FocusTrapComponent> | null = null;
export function preloadModalFrame(): Promise<typeof FocusTrapComponent> {
  trapLoading ??= import("focus-trap-react").then((module) => (loadedTrap = module.FocusTrap));
  return trapLoading;
}
// Only for a dialog opened before the preload has arrived.
const LazyTrap = lazy(() => preloadModalFrame().then((trap) => ({ default: trap })));

export interface ModalFrameProps extends HTMLAttributes<HTMLDivElement> {
  /** What Escape does; without it Escape does nothing. */
  onEscape?: (() => void) | undefined;
  /** The field focused on opening, when not the first one the dialog focuses itself. */
  initialFocus?: string | undefined;
  /** Where the focus goes on closing when the control that opened the dialog is gone. */
  returnFocusFallback?: (() => HTMLElement | null | undefined) | undefined;
  children: ReactNode;
}

/** The element that opened the dialog while it is still on screen, else the fallback's, else none. */
export function returnFocusTarget(
  opener: HTMLElement | SVGElement,
  fallback: (() => HTMLElement | null | undefined) | undefined,
): HTMLElement | SVGElement | false {
  if (opener.isConnected && opener !== opener.ownerDocument.body) return opener;
  return fallback?.() ?? false;
}

export function ModalFrame({
  onEscape,
  initialFocus,
  returnFocusFallback,
  children,
  onKeyDown,
  className,
  ...overlay
}: ModalFrameProps) {
  // Chosen once: a dialog opened before the trap arrived keeps the lazy one, not remounting.
  const [FocusTrap] = useState(() => loadedTrap ?? LazyTrap);
  const fallback = useRef(returnFocusFallback);
  fallback.current = returnFocusFallback;
  // The trap reads its options once, when it opens.
  const [options] = useState(() => ({
    // Escape is the dialog's own to handle (one dialog keeps it); clicks on the overlay close.
    escapeDeactivates: false,
    allowOutsideClick: true,
    initialFocus: initialFocus ?? undefined,
    // The box takes the focus when nothing in it can (a page without layout).
    fallbackFocus: () => document.querySelector<HTMLElement>(".modal-overlay [role=dialog]") ?? document.body,
    setReturnFocus: (opener: HTMLElement | SVGElement) => returnFocusTarget(opener, fallback.current),
  }));
  const onKey = (event: KeyboardEvent<HTMLDivElement>) => {
    onKeyDown?.(event);
    if (event.key !== "Escape" || !onEscape || event.defaultPrevented) return;
    event.preventDefault();
    event.stopPropagation();
    onEscape();
  };
  return (
    <Suspense fallback={null}>
      <FocusTrap focusTrapOptions={options}>
        <div className={className ?? "modal-overlay"} onKeyDown={onKey} {...overlay}>
          {children}
        </div>
      </FocusTrap>
    </Suspense>
  );
}
