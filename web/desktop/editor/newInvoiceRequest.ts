// "Nouvelle facture" pressed anywhere (the navigation bar, the invoices screen, the editor on a
// stored invoice). The editor of the new-invoice draft answers it: open now, or at its next opening.
const listeners = new Set<() => void>();
let waiting = false;

export function requestNewInvoice(): void {
  waiting = true;
  for (const listener of listeners) listener();
}

/** Answers whether a request waits, and clears it. */
export function takeNewInvoiceRequest(): boolean {
  const requested = waiting;
  waiting = false;
  return requested;
}

/** Calls the listener on each request; answers the function that stops it. */
export function onNewInvoiceRequest(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
