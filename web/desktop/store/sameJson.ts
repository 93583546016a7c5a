// Whether two values write the same JSON, whatever the order of their keys: JSON.stringify's rules
// (a key whose value is undefined or a function is left out, an array holds null in its place, a
// number that is not finite is null), compared in place so that a large document is compared
// without writing either side out. For plain data: no toJSON, no cycles.
type Entries = Record<string, unknown>;

const leftOut = (value: unknown) => value === undefined || typeof value === "function" || typeof value === "symbol";

function asWritten(value: unknown): unknown {
  if (typeof value === "number") return Number.isFinite(value) ? value : null;
  return leftOut(value) ? null : value;
}

// Plain objects: `for...in` meets only their own keys, without building a list of them. A key
// missing on one side reads as undefined there (or as a function of Object's prototype), which
// JSON leaves out.
function sameEntries(left: Entries, right: Entries): boolean {
  let count = 0;
  for (const key in left) {
    const value = left[key];
    if (leftOut(value)) continue;
    count += 1;
    const other = right[key];
    if (leftOut(other) || !sameJson(value, other)) return false;
  }
  for (const key in right) if (!leftOut(right[key])) count -= 1;
  return count === 0;
}

export function sameJson(left: unknown, right: unknown): boolean {
  if (left === right) return true;
  if (typeof left === "object" && typeof right === "object" && left !== null && right !== null) {
    if (Array.isArray(left)) {
      if (!Array.isArray(right) || left.length !== right.length) return false;
      for (let i = 0; i < left.length; i++) if (!sameJson(left[i], right[i])) return false;
      return true;
    }
    return !Array.isArray(right) && sameEntries(left as Entries, right as Entries);
  }
  return asWritten(left) === asWritten(right);
}
