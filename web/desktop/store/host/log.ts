// Failures the user need not see go to the developer console under a short key.
export function logFailure(key: string, error: unknown): void {
  console.error(key, error);
}

export function asError(reason: unknown): Error {
  return reason instanceof Error ? reason : new Error(String(reason));
}
