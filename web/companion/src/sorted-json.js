// The document's text as the server stores it: compact, every object's keys in ascending
// order. The server then only checks the text in one pass instead of reading and writing it
// anew, which for a large document was most of a save's cost.

/**
 * @param {unknown} item
 * @returns {item is Record<string, unknown>}
 */
function isPlainObject(item) {
  return item !== null && typeof item === "object" && !Array.isArray(item);
}

/**
 * JSON text of `value` with the keys of every object sorted (the same value as
 * `JSON.stringify(value)`, spelled the server's way).
 * @param {unknown} value
 * @returns {string}
 */
export function sortedJson(value) {
  return JSON.stringify(value, (_key, item) => {
    if (!isPlainObject(item) || "toJSON" in item) return item;
    /** @type {Record<string, unknown>} */
    const sorted = {};
    for (const key of Object.keys(item).sort()) sorted[key] = item[key];
    return sorted;
  });
}
