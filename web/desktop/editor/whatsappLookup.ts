// The rail's WhatsApp lookup: which clients to suggest for a typed name or number, and which
// phone a send goes to.
import { foldSearchText } from "../store/document/searchFold";
import type { Client } from "../store/document/types";

export const MAX_SUGGESTIONS = 6;
/** Fewer digits than this cannot be a phone number to send to. */
export const MIN_PHONE_DIGITS = 8;

/** Folded (no case, no accents), every run of white space one space, trimmed. */
export function collapseLookupText(text: string): string {
  return foldSearchText(text).replace(/\s+/g, " ").trim();
}

export function phoneDigits(text: string): string {
  return text.replace(/[^0-9]/g, "");
}

const textOf = (value: unknown) => (typeof value === "string" ? value : "");
const hasPhone = (client: Client) => textOf(client.phone).trim() !== "";

interface LookupQuery {
  collapsed: string;
  digits: string;
}

function readQuery(text: string): LookupQuery {
  const trimmed = text.trim();
  return { collapsed: collapseLookupText(trimmed), digits: phoneDigits(trimmed) };
}

function matchScore(client: Client, query: LookupQuery): number {
  const name = collapseLookupText(textOf(client.fullName));
  const phone = collapseLookupText(textOf(client.phone));
  const digits = phoneDigits(textOf(client.phone));
  const { collapsed, digits: queryDigits } = query;
  if (name === collapsed || phone === collapsed || (queryDigits !== "" && queryDigits === digits)) return 500;
  if (name.startsWith(collapsed) || phone.startsWith(collapsed)) return 320;
  if (queryDigits !== "" && digits.startsWith(queryDigits)) return 300;
  if (name.includes(collapsed) || phone.includes(collapsed)) return 220;
  if (queryDigits !== "" && digits.includes(queryDigits)) return 200;
  return 0;
}

const nameOrder = new Intl.Collator();

/** At most six clients with a phone, best match first; the invoice's client always stays in. */
export function rankWhatsappSuggestions(
  lookupText: string,
  clients: readonly Client[],
  chosenClientId: string,
): Client[] {
  const query = readQuery(lookupText);
  const scored: Array<{ client: Client; score: number }> = [];
  for (const client of clients) {
    if (!hasPhone(client)) continue;
    const chosen = chosenClientId !== "" && client.id === chosenClientId;
    const base = query.collapsed === "" ? (chosen ? 300 : 100) : matchScore(client, query);
    const score = base + (chosen ? 25 : 0);
    if (score > 0) scored.push({ client, score });
  }
  scored.sort(
    (a, b) =>
      b.score - a.score ||
      compareLatestFirst(textOf(a.client.createdAt), textOf(b.client.createdAt)) ||
      nameOrder.compare(textOf(a.client.fullName), textOf(b.client.fullName)),
  );
  return scored.slice(0, MAX_SUGGESTIONS).map((entry) => entry.client);
}

function compareLatestFirst(left: string, right: string): number {
  return left < right ? 1 : left > right ? -1 : 0;
}

/**
 * The phone a send goes to: the chosen client's for an empty lookup, a typed number as typed,
 * else the one client the text names; otherwise the text itself (too short to send).
 */
export function resolveWhatsappTarget(lookupText: string, clients: readonly Client[], chosenPhone: string): string {
  const text = lookupText.trim();
  if (text === "") return chosenPhone.trim();
  const digits = phoneDigits(text);
  if (digits.length >= MIN_PHONE_DIGITS) return text;
  const collapsed = collapseLookupText(text);
  const withPhone = clients.filter(hasPhone);
  const named = withPhone.find((client) => collapseLookupText(textOf(client.fullName)) === collapsed);
  if (named) return textOf(named.phone);
  const matches = withPhone.filter(
    (client) =>
      collapseLookupText(textOf(client.fullName)).includes(collapsed) ||
      collapseLookupText(textOf(client.phone)).includes(collapsed) ||
      (digits !== "" && phoneDigits(textOf(client.phone)).includes(digits)),
  );
  return matches.length === 1 ? textOf(matches[0]!.phone) : text;
}

export function canSendTo(target: string): boolean {
  return phoneDigits(target).length >= MIN_PHONE_DIGITS;
}
