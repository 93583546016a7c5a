import { Plus } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import type { Client } from "../../store/document/types";
import { matchingClients } from "../editorView";
import { useDelayedClose } from "../useDelayedClose";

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

export function ClientSearch(props: ClientSearchProps) {
  const { text, clients, onPick, onNewClient, focusRequested, onFocused } = props;
  const [open, setOpen] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  const closeLater = useDelayedClose(() => setOpen(false), LIST_CLOSE_DELAY_MS);
  const matches = useMemo(() => (open ? matchingClients(clients, text) : []), [open, clients, text]);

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
        autoComplete="off"
        onChange={(event) => {
          props.onText(event.target.value);
          setOpen(true);
        }}
        onFocus={() => {
          closeLater.cancel();
          setOpen(true);
        }}
        onBlur={closeLater.start}
        style={{ fontSize: 16, paddingBottom: 4, borderBottom: `2px dashed ${props.underline}` }}
      />
      {open && (
        <div className="client-drop" role="listbox">
          {matches.map((client) => (
            <button
              key={client.id}
              type="button"
              role="option"
              aria-selected="false"
              className="client-drop-item"
              onMouseDown={(event) => {
                event.preventDefault();
                onPick(client);
                setOpen(false);
              }}
            >
              <div style={{ fontWeight: 600 }}>{client.fullName}</div>
              <div style={{ fontSize: 12, color: "#7A7060" }}>
                {[client.phone, client.city].filter((part) => part).join(" · ")}
              </div>
            </button>
          ))}
          {matches.length === 0 && (
            <div style={{ padding: "10px 14px", fontSize: 13, color: "#7A7060" }}>Aucun client trouvé</div>
          )}
          <button
            type="button"
            className="client-drop-item-new"
            onMouseDown={(event) => {
              event.preventDefault();
              onNewClient(text);
              setOpen(false);
            }}
          >
            <Plus size={14} aria-hidden="true" /> Nouveau client
          </button>
        </div>
      )}
    </div>
  );
}
