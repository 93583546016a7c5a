// The last LAN port, kept in web storage as trimmed text; storage failures are never fatal.
export const LAN_PORT_STORAGE_KEY = "quorix-telu.lan.port";

export interface TextStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

export function readStoredText(storage: TextStorage | null, key: string, fallback: string): string {
  try {
    const value = storage?.getItem(key)?.trim();
    return value ? value : fallback;
  } catch {
    return fallback;
  }
}

export function writeStoredText(storage: TextStorage | null, key: string, text: string): void {
  try {
    const value = text.trim();
    if (value === "") storage?.removeItem(key);
    else storage?.setItem(key, value);
  } catch {
    // A full or refused storage only loses the remembered port.
  }
}
