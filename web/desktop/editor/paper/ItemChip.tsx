import type { Service } from "../../store/document/types";
import { serviceChipMeta } from "../editorView";

export interface ItemChipProps {
  service: Service;
  onApply(service: Service): void;
}

/** One item: its name and its defaults; a click puts it on the invoice. */
export function ItemChip({ service, onApply }: ItemChipProps) {
  return (
    <button
      type="button"
      className="inv-item-chip"
      title={service.defaultNote || service.name}
      onClick={() => onApply(service)}
    >
      <span className="inv-item-chip-title">{service.name}</span>
      <span className="inv-item-chip-meta">{serviceChipMeta(service)}</span>
    </button>
  );
}
