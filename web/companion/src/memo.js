// Remembering the last result of a computation over one of the copy's lists: the copy's lists
// are replaced whole when they change, never changed in place, so the same list object gives
// the same result.
/**
 * @template T, R
 * @param {(value: T) => R} compute
 * @returns {(value: T) => R}
 */
export function lastOf(compute) {
  /** @type {{ value: T, result: R } | null} */
  let last = null;
  return (value) => {
    if (!last || last.value !== value) last = { value, result: compute(value) };
    return last.result;
  };
}
