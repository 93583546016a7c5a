import type { Service } from "../../store/document/types";
import { serviceChipMeta } from "../editorView";

export interface ItemChipProps {
  service: Service;
  /** `byKey`: chosen with the keyboard (a click without a pointer). */
  onApply(service: Service, byKey: boolean): void;
}

/** One item: its name and its defaults; a click puts it on the invoice. */
export function ItemChip({ service, onApply }: ItemChipProps) {
  return (
    <button
      type="button"
      className="inv-item-chip"
      title={service.defaultNote || service.name}
      onClick={(event) => onApply(service, event.detail === 0)}
    >
      <span className="inv-item-chip-title">{service.name}</span>
      <span className="inv-item-chip-meta">{serviceChipMeta(service)}</span>
    </button>
  );
}
