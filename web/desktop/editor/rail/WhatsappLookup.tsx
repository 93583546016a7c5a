import { useEffect, useMemo, useRef } from "react";
import type { Client } from "../../store/document/types";
import { useCombobox } from "../useCombobox";
import { rankWhatsappSuggestions } from "../whatsappLookup";

export interface WhatsappLookupProps {
  text: string;
  clients: readonly Client[];
  chosenClientId: string;
  open: boolean;
  onOpenChange(open: boolean): void;
  onText(text: string): void;
  /** Counts requests to focus the field (shortcut, rail button); 0 asks nothing. */
  focusRequest: number;
}

const SUGGESTIONS_CLOSE_DELAY_MS = 160;

export function WhatsappLookup({
  text,
  clients,
  chosenClientId,
  open,
  onOpenChange,
  onText,
  focusRequest,
}: WhatsappLookupProps) {
  const input = useRef<HTMLInputElement>(null);
  const suggestions = useMemo(
    () => (open ? rankWhatsappSuggestions(text, clients, chosenClientId) : []),
    [open, text, clients, chosenClientId],
  );
  // A typed number stays as typed until a suggestion is pointed at with the arrows.
  const combobox = useCombobox({
    open,
    count: suggestions.length,
    onOpenChange,
    onChoose: (index) => {
      const client = suggestions[index];
      if (client) onText(client.phone);
      onOpenChange(false);
    },
    closeDelayMs: SUGGESTIONS_CLOSE_DELAY_MS,
  });

  useEffect(() => {
    if (focusRequest === 0) return;
    onOpenChange(true);
    input.current?.focus();
    input.current?.select();
  }, [focusRequest, onOpenChange]);

  return (
    <div className="rail-lookup">
      <input
        ref={input}
        className="rail-input"
        value={text}
        placeholder="Nom ou téléphone…"
        aria-label="Numéro WhatsApp"
        autoComplete="off"
        {...combobox.inputProps}
        onChange={(event) => {
          onText(event.target.value);
          onOpenChange(true);
          combobox.setActive(-1);
        }}
      />
      {open && (
        <div className="rail-suggest" id={combobox.listId} role="listbox" aria-label="Numéros suggérés">
          {suggestions.map((client, index) => (
            <div key={client.id} className="rail-suggest-item" {...combobox.optionProps(index)}>
              <span className="rail-suggest-title">{client.fullName}</span>
              <span className="rail-suggest-meta">
                {client.phone}
                {client.id === chosenClientId ? " · client facture" : ""}
              </span>
            </div>
          ))}
          {suggestions.length === 0 && (
            <div role="option" aria-selected="false" aria-disabled="true" className="rail-suggest-empty">
              Aucun numéro trouvé
            </div>
          )}
        </div>
      )}
    </div>
  );
}
