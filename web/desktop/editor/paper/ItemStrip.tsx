import { Plus } from "lucide-react";
import { memo } from "react";
import type { Service } from "../../store/document/types";
import { serviceChipMeta } from "../editorView";

export interface ItemStripProps {
  services: readonly Service[];
  onApply(service: Service): void;
  onNewItem(): void;
}

/** One chip per saved item; redrawn only when the items change, not on every key press. */
export const ItemStrip = memo(function ItemStrip({ services, onApply, onNewItem }: ItemStripProps) {
  return (
    <>
      <div className="inv-item-strip">
        {services.map((service) => (
          <button
            key={service.id}
            type="button"
            className="inv-item-chip"
            title={service.defaultNote || service.name}
            onClick={() => onApply(service)}
          >
            <span className="inv-item-chip-title">{service.name}</span>
            <span className="inv-item-chip-meta">{serviceChipMeta(service)}</span>
          </button>
        ))}
        <button type="button" className="inv-item-chip add" onClick={onNewItem}>
          <span className="flex items-center gap-1">
            <Plus size={13} aria-hidden="true" /> Ajouter item
          </span>
        </button>
      </div>
      {services.length === 0 && (
        <p style={{ fontSize: 12, color: "#8B806D", marginTop: 6 }}>
          Ajoutez vos items prédéfinis ici pour les réutiliser rapidement.
        </p>
      )}
    </>
  );
});

export const SERVICE_NAMES_LIST_ID = "inv-svcs";

/** The item names offered as completions to every description field. */
export const ServiceNames = memo(function ServiceNames({ services }: { services: readonly Service[] }) {
  return (
    <datalist id={SERVICE_NAMES_LIST_ID}>
      {services.map((service) => (
        <option key={service.id} value={service.name} />
      ))}
    </datalist>
  );
});
