// One French collator for every name ordering (creating it per comparison is costly).
const frenchCollator = new Intl.Collator("fr");

export function compareFrench(a: unknown, b: unknown): number {
  return frenchCollator.compare(String(a ?? ""), String(b ?? ""));
}

/** The list itself when it is in French order of the given name, else a stable ordered copy. */
export function inFrenchNameOrder<T>(list: readonly T[], nameOf: (item: T) => unknown): readonly T[] {
  const byName = (a: T, b: T) => compareFrench(nameOf(a), nameOf(b));
  // Every change of the document orders its services again, most often already in order: one
  // pass of the collator tells, where a sort would run it a dozen times per item.
  for (let i = 1; i < list.length; i++) {
    if (byName(list[i - 1] as T, list[i] as T) > 0) return [...list].sort(byName);
  }
  return list;
}

/** A stable copy of the list ordered by the given name in French collation. */
export function sortByFrenchName<T>(list: readonly T[], nameOf: (item: T) => unknown): T[] {
  const ordered = inFrenchNameOrder(list, nameOf);
  return ordered === list ? [...list] : (ordered as T[]);
}
