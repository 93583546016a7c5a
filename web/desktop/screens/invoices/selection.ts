// The list's selection: invoice ids in the order they were picked. Every function answers the
// very same list when nothing changes, so React skips the redraw.

export function toggleSelected(selection: readonly string[], id: string): readonly string[] {
  return selection.includes(id) ? selection.filter((selected) => selected !== id) : [...selection, id];
}

/** True when there are results and every one of them is selected. */
export function allSelected(resultIds: readonly string[], selected: ReadonlySet<string>): boolean {
  return resultIds.length > 0 && resultIds.every((id) => selected.has(id));
}

/** Empties the selection when all results are picked, otherwise picks exactly the results. */
export function toggleAllResults(selection: readonly string[], resultIds: readonly string[]): readonly string[] {
  return allSelected(resultIds, new Set(selection)) ? [] : [...resultIds];
}

/** Drops the ids that are no longer among the results. */
export function keepVisible(selection: readonly string[], visible: ReadonlySet<string>): readonly string[] {
  return selection.every((id) => visible.has(id)) ? selection : selection.filter((id) => visible.has(id));
}
