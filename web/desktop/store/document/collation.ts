// One French collator for every name ordering (creating it per comparison is costly).
const frenchCollator = new Intl.Collator("fr");

export function compareFrench(a: unknown, b: unknown): number {
  return frenchCollator.compare(String(a ?? ""), String(b ?? ""));
}

/** A stable copy of the list ordered by the given name in French collation. */
export function sortByFrenchName<T>(list: readonly T[], nameOf: (item: T) => unknown): T[] {
  return [...list].sort((a, b) => compareFrench(nameOf(a), nameOf(b)));
}
