// Finding clients and catalogue services by what the user typed, and adding the ones the
// working copy lacks. Nothing here saves: callers send the whole copy afterwards.
import { lastOf } from "./memo.js";
import { app } from "./state.js";
import {
  compareFrench,
  compareLocale,
  digitsOnly,
  generateId,
  normalizeLookupValue,
  nowIso,
  round2,
  textOrEmpty,
} from "./values.js";
/** @import { Client, Line, Service } from "./types" */

const LETTER = /\p{L}/u;

// Score of one client for a query: exact name or phone first, then exact phone digits,
// then prefixes, then containment.
/**
 * @param {Client} client
 * @param {string} query
 * @param {string} digits
 */
function clientScore(client, query, digits) {
  const name = normalizeLookupValue(client.fullName);
  const phone = normalizeLookupValue(client.phone);
  const phoneDigits = digitsOnly(client.phone);
  if (query && (name === query || phone === query)) return 520;
  if (digits && phoneDigits === digits) return 510;
  if (query && (name.startsWith(query) || phone.startsWith(query))) return 320;
  if (digits && phoneDigits.startsWith(digits)) return 300;
  if (query && (name.includes(query) || phone.includes(query))) return 220;
  if (digits && phoneDigits.includes(digits)) return 210;
  return 0;
}

/**
 * @param {unknown} rawQuery
 * @returns {Client | undefined}
 */
export function findBestClientMatch(rawQuery) {
  if (!app.data) return undefined;
  const query = normalizeLookupValue(rawQuery);
  // A query with letters is a name: the digits inside it ("Societe 2") are no phone number.
  const digits = LETTER.test(textOrEmpty(rawQuery)) ? "" : digitsOnly(rawQuery);
  if (!query && !digits) return undefined;
  const scored = [];
  for (const client of app.data.clients) {
    const score = clientScore(client, query, digits);
    if (score > 0) scored.push({ client, score });
  }
  scored.sort(
    (a, b) =>
      b.score - a.score ||
      compareLocale(textOrEmpty(b.client.createdAt), textOrEmpty(a.client.createdAt)) ||
      compareFrench(textOrEmpty(a.client.fullName), textOrEmpty(b.client.fullName)),
  );
  return scored[0]?.client;
}

/**
 * @param {unknown} rawQuery
 * @returns {Service | undefined}
 */
export function findBestServiceMatch(rawQuery) {
  if (!app.data) return undefined;
  const key = normalizeLookupValue(rawQuery);
  if (!key) return undefined;
  return app.data.services.find((service) => normalizeLookupValue(service.name) === key);
}

// The clients in name order (French collation), as the lists and suggestions show them.
export const clientsByName = lastOf((/** @type {Client[]} */ clients) =>
  [...clients].sort((a, b) => compareFrench(a.fullName, b.fullName)),
);

// The clients a typed name or phone may stand for, in name order: those it would match
// (findBestClientMatch), at most `limit`; with nothing typed, the first ones by name.
/**
 * @param {unknown} rawQuery
 * @param {number} limit
 * @returns {Client[]}
 */
export function suggestedClients(rawQuery, limit) {
  if (!app.data) return [];
  const clients = clientsByName(app.data.clients);
  const query = normalizeLookupValue(rawQuery);
  const digits = LETTER.test(textOrEmpty(rawQuery)) ? "" : digitsOnly(rawQuery);
  if (!query && !digits) return clients.slice(0, limit);
  const shown = [];
  for (const client of clients) {
    if (shown.length === limit) break;
    if (clientScore(client, query, digits) > 0) shown.push(client);
  }
  return shown;
}

// The catalogue services whose name holds what was typed (accents and case aside), in the
// catalogue's order, at most `limit`.
/**
 * @param {unknown} rawQuery
 * @param {number} limit
 * @returns {Service[]}
 */
export function suggestedServices(rawQuery, limit) {
  if (!app.data) return [];
  const query = normalizeLookupValue(rawQuery);
  const shown = [];
  for (const service of app.data.services) {
    if (shown.length === limit) break;
    if (!query || normalizeLookupValue(service.name).includes(query)) shown.push(service);
  }
  return shown;
}

// The client with this name (accents, case and outer blanks aside), created when there is
// none. An existing client only gains a phone or city it lacked. Returns the new list (the
// given one is left as it was) and the client's id.
/**
 * @param {Client[]} clients
 * @param {{ name: unknown, phone?: unknown, city?: unknown, createdAt?: string }} wanted
 * @returns {{ clients: Client[], clientId: string }}
 */
export function ensureClient(clients, { name, phone, city, createdAt = nowIso() }) {
  const fullName = textOrEmpty(name).trim();
  const key = normalizeLookupValue(fullName);
  const givenPhone = textOrEmpty(phone).trim();
  const givenCity = textOrEmpty(city).trim();
  const index = clients.findIndex((client) => normalizeLookupValue(client.fullName) === key);
  if (index >= 0) {
    const existing = clients[index];
    const filled = { ...existing };
    if (givenPhone && !existing.phone) filled.phone = givenPhone;
    if (givenCity && !existing.city) filled.city = givenCity;
    if (filled.phone === existing.phone && filled.city === existing.city) return { clients, clientId: existing.id };
    return { clients: clients.map((client, i) => (i === index ? filled : client)), clientId: existing.id };
  }
  /** @type {Client} */
  const client = {
    id: generateId("cli"),
    fullName,
    phone: givenPhone,
    city: givenCity,
    address: "",
    notes: "",
    createdAt,
  };
  return { clients: [...clients, client], clientId: client.id };
}

// The catalogue with a service for every line description it lacked; existing services keep
// their defaults. Gives the given list itself when nothing was added.
/**
 * @param {Service[]} services
 * @param {Line[]} lines
 * @param {string} createdAt
 * @returns {Service[]}
 */
export function upsertServiceMemory(services, lines, createdAt) {
  const taken = new Set(services.map((service) => normalizeLookupValue(service.name)).filter(Boolean));
  const added = [];
  for (const line of lines) {
    const name = textOrEmpty(line.description).trim();
    const key = normalizeLookupValue(name);
    if (!name || taken.has(key)) continue;
    taken.add(key);
    added.push({
      id: generateId("srv"),
      name,
      defaultPrice: round2(line.price),
      defaultQty: line.qty ? Number(line.qty) : 1,
      defaultUnit: textOrEmpty(line.unit),
      defaultNote: "",
      createdAt,
    });
  }
  if (!added.length) return services;
  return [...services, ...added].sort((a, b) => compareFrench(a.name, b.name));
}
