// The one text comparison of every search: case and accents do not count, so "ecole tazi" finds
// "École Tazi" and "Hotel" finds "hôtel". Stored texts are folded once per record, not per key.
import type { Client } from "./types";
import { textOf } from "./values";

/** Lower case, accents and other combining marks removed; no trimming. */
export function foldSearchText(text: string): string {
  // Lower case first: some capitals (İ) only gain their combining mark when lowered.
  return text.toLowerCase().normalize("NFD").replace(/\p{M}/gu, "");
}

/** The search key of a typed text: trimmed, then folded. */
export function searchKeyOf(text: string): string {
  return foldSearchText(text.trim());
}

export interface ClientSearchTexts {
  name: string;
  city: string;
}

// Records are never changed in place: a client object keeps its folded texts for its lifetime.
const foldedClients = new WeakMap<object, ClientSearchTexts>();

/** The client's name and city folded for search, computed once per client record. */
export function clientSearchTexts(client: Client): ClientSearchTexts {
  const known = foldedClients.get(client);
  if (known) return known;
  const texts = { name: foldSearchText(textOf(client.fullName)), city: foldSearchText(textOf(client.city)) };
  foldedClients.set(client, texts);
  return texts;
}
