import { useRef, useState, type KeyboardEvent } from "react";
import type { Service } from "../../store/document/types";
import { matchingItems } from "../itemChoice";
import { ItemChip } from "./ItemChip";
import { RINGED } from "../focusRing";

export interface ItemPickerProps {
  id: string;
  services: readonly Service[];
  onApply(service: Service, byKey: boolean): void;
  /** `byKey`: closed with Escape, so the focus it gives back shows. */
  onClose(byKey: boolean): void;
}

const STEPS: Record<string, number> = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 };

/**
 * Every item, narrowed by a search, in a box of bounded height. Keys: Enter in the search puts
 * the first item found on the invoice, the arrows move between the search and the items, Escape
 * closes.
 */
export function ItemPicker({ id, services, onApply, onClose }: ItemPickerProps) {
  const [query, setQuery] = useState("");
  const search = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const shown = query.trim() === "" ? services : matchingItems(services, query);

  const chips = () => Array.from(list.current?.querySelectorAll<HTMLButtonElement>(".inv-item-chip") ?? []);

  function onSearchKey(event: KeyboardEvent<HTMLInputElement>) {
    if (event.key === "Enter" && shown[0]) {
      event.preventDefault();
      onApply(shown[0], true);
    } else if (event.key === "ArrowDown") {
      event.preventDefault();
      chips()[0]?.focus(RINGED);
    }
  }

  function onListKey(event: KeyboardEvent<HTMLDivElement>) {
    const all = chips();
    const at = all.indexOf(event.target as HTMLButtonElement);
    if (at < 0) return;
    let next: number | undefined = STEPS[event.key] !== undefined ? at + STEPS[event.key]! : undefined;
    if (event.key === "Home") next = 0;
    if (event.key === "End") next = all.length - 1;
    if (next === undefined) return;
    event.preventDefault();
    if (next < 0) search.current?.focus();
    else all[Math.min(next, all.length - 1)]?.focus(RINGED);
  }

  return (
    <div
      id={id}
      className="inv-item-picker"
      role="group"
      aria-label="Tous les items"
      onKeyDown={(event) => {
        if (event.key !== "Escape") return;
        event.preventDefault();
        onClose(true);
      }}
    >
      <input
        ref={search}
        className="settings-input"
        autoFocus
        value={query}
        placeholder="Chercher un item…"
        aria-label="Chercher un item"
        onChange={(event) => setQuery(event.target.value)}
        onKeyDown={onSearchKey}
      />
      <div className="inv-item-picker-list" ref={list} onKeyDown={onListKey}>
        {shown.map((service) => (
          <ItemChip key={service.id} service={service} onApply={onApply} />
        ))}
      </div>
      {shown.length === 0 && <p className="inv-item-picker-empty">Aucun item trouvé</p>}
    </div>
  );
}
