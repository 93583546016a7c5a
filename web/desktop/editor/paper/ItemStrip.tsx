import { Plus } from "lucide-react";
import { memo, useCallback, useMemo, useRef, useState } from "react";
import type { Invoice, Service } from "../../store/document/types";
import { itemsByRecencyKept, stripItems } from "../itemChoice";
import { ItemChip } from "./ItemChip";
import { ItemPicker } from "./ItemPicker";

export interface ItemStripProps {
  services: readonly Service[];
  invoices: readonly Invoice[];
  /** The description of the line being written: the items it matches come first. */
  typed: string;
  onApply(service: Service): void;
  onNewItem(): void;
}

const PICKER_ID = "inv-item-picker";

/**
 * A few items (those matching the line being written, else the most recent) in a strip of
 * bounded height, so the lines stay in view however many items the document remembers; every
 * item is one click (or key) away in the full list.
 */
export const ItemStrip = memo(function ItemStrip({ services, invoices, typed, onApply, onNewItem }: ItemStripProps) {
  const [pickerOpen, setPickerOpen] = useState(false);
  const toggle = useRef<HTMLButtonElement>(null);
  const byRecency = useMemo(() => itemsByRecencyKept(services, invoices), [services, invoices]);
  const shown = useMemo(() => stripItems(byRecency, typed), [byRecency, typed]);

  const closePicker = useCallback((byKey: boolean) => {
    setPickerOpen(false);
    toggle.current?.focus({ focusVisible: byKey } as FocusOptions);
  }, []);
  const applyFromPicker = useCallback(
    (service: Service, byKey: boolean) => {
      onApply(service);
      closePicker(byKey);
    },
    [onApply, closePicker],
  );

  return (
    <>
      <div className="inv-item-strip">
        {shown.map((service) => (
          <ItemChip key={service.id} service={service} onApply={onApply} />
        ))}
        {services.length > shown.length && (
          <button
            ref={toggle}
            type="button"
            className="inv-item-chip more"
            aria-expanded={pickerOpen}
            aria-controls={PICKER_ID}
            onClick={() => setPickerOpen((open) => !open)}
          >
            Tous les items ({services.length})
          </button>
        )}
        <button type="button" className="inv-item-chip add" onClick={onNewItem}>
          <span className="flex items-center gap-1">
            <Plus size={13} aria-hidden="true" /> Ajouter item
          </span>
        </button>
      </div>
      {pickerOpen && services.length > shown.length && (
        <ItemPicker id={PICKER_ID} services={services} onApply={applyFromPicker} onClose={closePicker} />
      )}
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
