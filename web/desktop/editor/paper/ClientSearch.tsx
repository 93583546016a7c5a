import { Plus } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import type { Client } from "../../store/document/types";
import { matchingClients } from "../editorView";
import { useCombobox } from "../useCombobox";
import { useShownCount } from "../useShownCount";

export interface ClientSearchProps {
  text: string;
  clients: readonly Client[];
  underline: string;
  onText(text: string): void;
  onPick(client: Client): void;
  onNewClient(name: string): void;
  /** Set by the shortcut and the rail: open the list, focus the field and select its text. */
  focusRequested: boolean;
  onFocused(): void;
}

const LIST_CLOSE_DELAY_MS = 200;

/** The client field of the paper: a combobox whose last option is always "Nouveau client". */
export function ClientSearch(props: ClientSearchProps) {
  const { text, clients, onPick, onNewClient, focusRequested, onFocused } = props;
  const [open, setOpen] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  const matches = useMemo(() => (open ? matchingClients(clients, text) : []), [open, clients, text]);
  const newClientIndex = matches.length;
  const drawn = useShownCount(matches);
  const combobox = useCombobox({
    open,
    count: matches.length + 1,
    onOpenChange: setOpen,
    onChoose: (index) => {
      setOpen(false);
      const client = matches[index];
      if (client) onPick(client);
      else onNewClient(text);
    },
    closeDelayMs: LIST_CLOSE_DELAY_MS,
  });
  // The option the arrows point at is always drawn, however far the list has grown.
  const shown = Math.max(drawn, combobox.active + 1);

  useEffect(() => {
    if (!focusRequested) return;
    setOpen(true);
    input.current?.focus();
    input.current?.select();
    onFocused();
  }, [focusRequested, onFocused]);

  return (
    <div style={{ position: "relative" }}>
      <input
        ref={input}
        className="inv-field"
        value={text}
        placeholder="Nom ou telephone du client..."
        aria-label="Client à facturer"
        data-client-search=""
        autoComplete="off"
        {...combobox.inputProps}
        onChange={(event) => {
          props.onText(event.target.value);
          setOpen(true);
          // A typed text points at its best match (or at "Nouveau client"), so Enter takes it.
          combobox.setActive(event.target.value.trim() === "" ? -1 : 0);
        }}
        style={{ fontSize: 16, paddingBottom: 4, borderBottom: `2px dashed ${props.underline}` }}
      />
      {open && (
        <div className="client-drop" id={combobox.listId} role="listbox" aria-label="Clients">
          {matches.slice(0, shown).map((client, index) => (
            <div key={client.id} className="client-drop-item" {...combobox.optionProps(index)}>
              <div style={{ fontWeight: 600 }}>{client.fullName}</div>
              <div style={{ fontSize: 12, color: "#7A7060" }}>
                {[client.phone, client.city].filter((part) => part).join(" · ")}
              </div>
            </div>
          ))}
          {matches.length === 0 && (
            <div role="option" aria-selected="false" aria-disabled="true" className="client-drop-empty">
              Aucun client trouvé
            </div>
          )}
          <div className="client-drop-item-new" {...combobox.optionProps(newClientIndex)}>
            <Plus size={14} aria-hidden="true" /> Nouveau client
          </div>
        </div>
      )}
    </div>
  );
}
