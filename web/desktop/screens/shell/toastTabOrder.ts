/**
 * The toast library puts every toast in the page's Tab order, and when the focus leaves its list
 * it sends the focus back to where it came from: a toast shown at the end of the page caught Tab
 * and Shift+Tab and threw them back, so the keyboard could not get past it while it showed.
 * The toasts are taken out of the Tab order as they come (the keyboard reaches them with the
 * library's own hotkey, which focuses their list and gives it back on the way out).
 */
export function keepToastsOutOfTabOrder(region: HTMLElement): () => void {
  const leaveTabOrder = () => {
    for (const toast of region.querySelectorAll<HTMLElement>("[data-sonner-toast]")) {
      if (toast.tabIndex !== -1) toast.tabIndex = -1;
    }
  };
  leaveTabOrder();
  // Mutation records are delivered before the next task, so no key press finds a new toast first.
  const observer = new MutationObserver(leaveTabOrder);
  observer.observe(region, { childList: true, subtree: true });
  return () => observer.disconnect();
}
