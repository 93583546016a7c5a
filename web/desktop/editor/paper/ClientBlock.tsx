import { X } from "lucide-react";
import type { CSSProperties } from "react";
import type { Client } from "../../store/document/types";
import type { EditorSession, EditorSnapshot } from "../editorSession";
import { CACHET_GREEN, type PaperPalette } from "../paperPalette";
import { ClientSearch } from "./ClientSearch";

export interface ClientBlockProps {
  session: EditorSession;
  snapshot: EditorSnapshot;
  client: Client | undefined;
  clients: readonly Client[];
  palette: PaperPalette;
  focusRequested: boolean;
  onFocused(): void;
  onPickClient(client: Client): void;
  onNewClient(name: string): void;
}

function edgeStyle(palette: PaperPalette): CSSProperties {
  switch (palette.layoutVariant) {
    case "vintage":
      return { borderLeft: `1px solid ${palette.separator}`, background: "#FFFCF5", padding: 14 };
    case "cachet":
      return { borderLeft: `3px solid ${CACHET_GREEN}`, paddingLeft: 14 };
    case "minimal":
      return { borderLeft: "2px solid #0A0A0A", paddingLeft: 14 };
    default:
      return {};
  }
}

export function ClientBlock(props: ClientBlockProps) {
  const { session, snapshot, client, palette } = props;
  return (
    <div style={edgeStyle(palette)}>
      {client ? (
        <div style={{ display: "flex", alignItems: "flex-start", gap: 10 }}>
          <div style={{ minWidth: 0 }}>
            <div style={{ fontSize: 16, fontWeight: 600 }}>{client.fullName}</div>
            {client.address && <div style={{ fontSize: 13, color: "#7A7060" }}>{client.address}</div>}
            {client.phone && <div style={{ fontSize: 13, color: "#7A7060" }}>{client.phone}</div>}
          </div>
          <button
            type="button"
            title="Changer"
            aria-label="Changer"
            onClick={session.clearClient}
            style={{ border: "none", background: "transparent", color: "#9A8F7E", cursor: "pointer", padding: 2 }}
          >
            <X size={14} aria-hidden="true" />
          </button>
        </div>
      ) : (
        <ClientSearch
          text={snapshot.clientQuery}
          clients={props.clients}
          underline={palette.separatorColor}
          onText={session.setClientQuery}
          onPick={props.onPickClient}
          onNewClient={props.onNewClient}
          focusRequested={props.focusRequested}
          onFocused={props.onFocused}
        />
      )}
    </div>
  );
}
