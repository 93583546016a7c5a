// The keys of a field that owns a list of options (a combobox): what each key does to the list.
// The focus stays in the field; the active option is only pointed at.

export type ComboboxStep =
  | { kind: "open"; active: number }
  | { kind: "move"; active: number }
  | { kind: "choose"; index: number }
  | { kind: "close" };

export interface ComboboxPosition {
  open: boolean;
  /** The active option, -1 for none. */
  active: number;
  count: number;
}

/** What the key does to the list; null leaves the key to the field (typing, Tab, Enter with nothing active). */
export function comboboxStep(key: string, { open, active, count }: ComboboxPosition): ComboboxStep | null {
  const last = count - 1;
  switch (key) {
    case "ArrowDown":
      if (!open) return { kind: "open", active: count > 0 ? 0 : -1 };
      return { kind: "move", active: active >= last ? (count > 0 ? 0 : -1) : active + 1 };
    case "ArrowUp":
      if (!open) return { kind: "open", active: last };
      return { kind: "move", active: active <= 0 ? last : active - 1 };
    case "Enter":
      return open && active >= 0 && active < count ? { kind: "choose", index: active } : null;
    case "Escape":
      return open ? { kind: "close" } : null;
    default:
      return null;
  }
}
