import { useEffect, useId, useState, type KeyboardEvent } from "react";
import { comboboxStep } from "./comboboxKeys";
import { useDelayedClose } from "./useDelayedClose";

export interface ComboboxOptions {
  open: boolean;
  /** The number of options a key can reach. */
  count: number;
  onOpenChange(open: boolean): void;
  onChoose(index: number): void;
  /** How long the list stays once its field is left, so that a press on one of its entries lands. */
  closeDelayMs: number;
}

/**
 * A text field that owns a listbox: the field keeps the focus, the arrows move the active option
 * (announced through aria-activedescendant), Enter chooses it and Escape closes the list. The list
 * opens when the field takes the focus, on typing, the arrows or a press in the field, and the field
 * says it is expanded exactly while its list shows.
 */
export function useCombobox({ open, count, onOpenChange, onChoose, closeDelayMs }: ComboboxOptions) {
  const listId = useId();
  const closeLater = useDelayedClose(() => onOpenChange(false), closeDelayMs);
  const [active, setActive] = useState(-1);
  // A list closed by leaving the field opens again with nothing pointed at.
  if (!open && active !== -1) setActive(-1);
  const shownActive = open && active < count ? active : -1;
  const optionId = (index: number) => `${listId}-option-${index}`;

  useEffect(() => {
    if (shownActive < 0) return;
    document.getElementById(`${listId}-option-${shownActive}`)?.scrollIntoView?.({ block: "nearest" });
  }, [listId, shownActive]);

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.nativeEvent.isComposing) return;
    const step = comboboxStep(event.key, { open, active: shownActive, count });
    if (step === null) return;
    event.preventDefault();
    if (step.kind === "open" || step.kind === "move") {
      setActive(step.active);
      if (step.kind === "open") onOpenChange(true);
    } else if (step.kind === "close") {
      setActive(-1);
      onOpenChange(false);
    } else {
      setActive(-1);
      onChoose(step.index);
    }
  };

  return {
    active: shownActive,
    setActive,
    listId,
    optionId,
    inputProps: {
      role: "combobox",
      "aria-expanded": open,
      "aria-controls": open ? listId : undefined,
      "aria-autocomplete": "list" as const,
      "aria-activedescendant": shownActive >= 0 ? optionId(shownActive) : undefined,
      onKeyDown,
      onMouseDown: () => onOpenChange(true),
      onFocus: () => {
        closeLater.cancel();
        onOpenChange(true);
      },
      onBlur: closeLater.start,
    },
    optionProps: (index: number) => ({
      id: optionId(index),
      role: "option",
      "aria-selected": index === shownActive,
      // Chosen on the press, before the field loses its focus.
      onMouseDown: (event: { preventDefault(): void }) => {
        event.preventDefault();
        setActive(-1);
        onChoose(index);
      },
    }),
  };
}
