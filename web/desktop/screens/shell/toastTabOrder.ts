/** A toast and the buttons in it: the stops the toast library puts in the page's Tab order. */
const TOAST_STOPS = "[data-sonner-toast], [data-sonner-toast] button, [data-sonner-toast] a[href]";

/**
 * The toast library puts every toast and its buttons in the page's Tab order, and when the focus
 * leaves its list it sends the focus back to where it came from: a toast shown at the end of the
 * page caught Tab and Shift+Tab and threw them back, so the keyboard could not get past it while
 * it showed. The toasts stay out of the Tab order while the focus is elsewhere; once the
 * library's hotkey (Alt+T) has put the focus on their list, Tab goes through them and their
 * buttons, and leaving them gives the focus back as before.
 */
export function keepToastsOutOfTabOrder(region: HTMLElement): () => void {
  const sync = (focusInside: boolean) => {
    for (const stop of region.querySelectorAll<HTMLElement>(TOAST_STOPS)) {
      if (!focusInside) stop.tabIndex = -1;
      else if (stop.hasAttribute("data-sonner-toast")) stop.tabIndex = 0;
      else stop.removeAttribute("tabindex");
    }
  };
  const syncToFocus = () => sync(region.contains(document.activeElement));
  const enter = () => sync(true);
  const leave = (event: FocusEvent) => {
    if (!(event.relatedTarget instanceof Node && region.contains(event.relatedTarget))) sync(false);
  };

  syncToFocus();
  // Mutation records are delivered before the next task, so no key press finds a new toast first.
  const observer = new MutationObserver(syncToFocus);
  observer.observe(region, { childList: true, subtree: true });
  region.addEventListener("focusin", enter);
  region.addEventListener("focusout", leave);
  return () => {
    observer.disconnect();
    region.removeEventListener("focusin", enter);
    region.removeEventListener("focusout", leave);
  };
}
