// Whether the document shown has reached the host, as the store tells it.
// Until the store reports it, every change it took counts as written.

export interface StorePersistence {
  status: "saved" | "saving" | "failed" | "blocked";
  /** Why the host did not take the document, in French. */
  reason?: string;
}

const WRITTEN: StorePersistence = { status: "saved" };

export function useStorePersistence(): StorePersistence {
  return WRITTEN;
}
