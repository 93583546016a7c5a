// Finding clients and catalogue services by what the user typed, and adding the ones the
// working copy lacks. Nothing here saves: callers send the whole copy afterwards.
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
/** @import { AppState, Client, Line, Service } from "./types" */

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

// The id of the client with this name (accents, case and outer blanks aside), created when
// there is none. An existing client only gains a phone or city it lacked. Returns the id and
// what to undo should the change not reach the desktop. Callers check that a copy is loaded.
/**
 * @param {unknown} name
 * @param {unknown} phone
 * @param {unknown} city
 * @returns {{ clientId: string, undo: () => unknown }}
 */
export function ensureClient(name, phone, city) {
  const fullName = textOrEmpty(name).trim();
  const key = normalizeLookupValue(fullName);
  const givenPhone = textOrEmpty(phone).trim();
  const givenCity = textOrEmpty(city).trim();
  const clients = /** @type {AppState} */ (app.data).clients;
  const existing = clients.find((client) => normalizeLookupValue(client.fullName) === key);
  if (existing) {
    /** @type {Partial<Client>} */
    const filled = {};
    if (givenPhone && !existing.phone) {
      filled.phone = existing.phone;
      existing.phone = givenPhone;
    }
    if (givenCity && !existing.city) {
      filled.city = existing.city;
      existing.city = givenCity;
    }
    return {
      clientId: existing.id,
      undo: () => Object.assign(existing, filled),
    };
  }
  /** @type {Client} */
  const client = {
    id: generateId("cli"),
    fullName,
    phone: givenPhone,
    city: givenCity,
    address: "",
    notes: "",
    createdAt: nowIso(),
  };
  clients.push(client);
  return {
    clientId: client.id,
    undo: () => removeById(app.data?.clients, client.id),
  };
}

// Adds a catalogue service for every line description the copy lacks; existing services
// keep their defaults. Returns the ids of the services it added. Callers check that a copy
// is loaded.
/**
 * @param {Line[]} lines
 * @param {string} createdAt
 * @returns {string[]}
 */
export function upsertServiceMemory(lines, createdAt) {
  const services = /** @type {AppState} */ (app.data).services;
  const taken = new Set(services.map((service) => normalizeLookupValue(service.name)).filter(Boolean));
  const added = [];
  for (const line of lines) {
    const name = textOrEmpty(line.description).trim();
    const key = normalizeLookupValue(name);
    if (!name || taken.has(key)) continue;
    taken.add(key);
    const service = {
      id: generateId("srv"),
      name,
      defaultPrice: round2(line.price),
      defaultQty: line.qty ? Number(line.qty) : 1,
      defaultUnit: textOrEmpty(line.unit),
      defaultNote: "",
      createdAt,
    };
    services.push(service);
    added.push(service.id);
  }
  services.sort((a, b) => compareFrench(a.name, b.name));
  return added;
}

// Removes the first entry of a list with that id; returns whether one was there.
/**
 * @param {{ id: unknown }[] | undefined} list
 * @param {unknown} id
 */
export function removeById(list, id) {
  if (!Array.isArray(list)) return false;
  const index = list.findIndex((entry) => entry && entry.id === id);
  if (index < 0) return false;
  list.splice(index, 1);
  return true;
}
