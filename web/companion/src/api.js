// The page's one HTTP client, for paths under "/api/lan/" on the server that served it.
import { app } from "./state.js";

export const GENERIC_ERROR_MESSAGE = "Operation impossible. Reessayez.";

const REVEALING_FRAGMENTS = [
  "http://",
  "https://",
  "bearer",
  "request failed",
  "error sending request for url",
  "database",
  "db ",
];

// A failure text the user may see: one line, and nothing that names addresses, tokens or
// the database.
/** @param {unknown} message */
export function sanitizeUiErrorMessage(message) {
  const text = (message ? String(message) : "").replace(/\s+/g, " ").trim();
  if (!text) return GENERIC_ERROR_MESSAGE;
  const lower = text.toLowerCase();
  if (REVEALING_FRAGMENTS.some((fragment) => lower.includes(fragment))) return GENERIC_ERROR_MESSAGE;
  return text;
}

/**
 * @param {unknown} body
 * @param {number} status
 */
function failureMessage(body, status) {
  if (typeof body === "string") return body;
  if (body && typeof body === "object" && "message" in body && body.message) return String(body.message);
  return `HTTP ${status}`;
}

/**
 * @param {string} path
 * @param {{ method?: string, body?: string, headers?: Record<string, string> }} [options]
 * @param {boolean} [authRequired]
 * @returns {Promise<unknown>} the reply's JSON value, or its text when it is not JSON
 */
export async function jsonFetch(path, options = {}, authRequired = false) {
  /** @type {Record<string, string>} */
  const headers = { ...(options.headers || {}) };
  const hasContentType = Object.keys(headers).some((name) => name.toLowerCase() === "content-type");
  if (options.body !== undefined && !hasContentType) headers["content-type"] = "application/json";
  if (authRequired && app.token) headers.authorization = `Bearer ${app.token}`;

  const response = await fetch(path, { method: options.method || "GET", body: options.body, headers });
  const text = await response.text();
  let body = text;
  try {
    body = JSON.parse(text);
  } catch {
    body = text;
  }
  if (!response.ok) {
    const error = /** @type {Error & { status?: number }} */ (
      new Error(sanitizeUiErrorMessage(failureMessage(body, response.status)))
    );
    error.status = response.status;
    throw error;
  }
  return body;
}
