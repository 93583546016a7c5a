import { useEffect, useMemo, useRef } from "react";
import type { Client } from "../../store/document/types";
import { useDelayedClose } from "../useDelayedClose";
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
  const closeLater = useDelayedClose(() => onOpenChange(false), SUGGESTIONS_CLOSE_DELAY_MS);
  const suggestions = useMemo(
    () => (open ? rankWhatsappSuggestions(text, clients, chosenClientId) : []),
    [open, text, clients, chosenClientId],
  );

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
        onChange={(event) => {
          onText(event.target.value);
          onOpenChange(true);
        }}
        onFocus={() => {
          closeLater.cancel();
          onOpenChange(true);
        }}
        onBlur={closeLater.start}
      />
      {open && (
        <div className="rail-suggest" role="listbox">
          {suggestions.map((client) => (
            <button
              key={client.id}
              type="button"
              role="option"
              aria-selected="false"
              className="rail-suggest-item"
              onMouseDown={(event) => {
                event.preventDefault();
                onText(client.phone);
                onOpenChange(false);
              }}
            >
              <span className="rail-suggest-title">{client.fullName}</span>
              <span className="rail-suggest-meta">
                {client.phone}
                {client.id === chosenClientId ? " · client facture" : ""}
              </span>
            </button>
          ))}
          {suggestions.length === 0 && <div className="rail-suggest-empty">Aucun numéro trouvé</div>}
        </div>
      )}
    </div>
  );
}
