// The settings screen's group that starts, stops and shows the LAN companion server.
import { toast } from "sonner";
import { Field } from "../../../editor/dialogs/Field";
import { getLanServerStatus, startLanServer, stopLanServer } from "../../../store/host/bridge";
import { browserStorage } from "../../../store/documentText";
import type { Toasts } from "../../shared/toasts";
import { copyText, pageCopyDeps } from "./copyText";
import type { LanBridge } from "./lanPanelActions";
import { LanStatusBox } from "./LanStatusBox";
import type { TextStorage } from "./portStorage";
import { useLanPanel } from "./useLanPanel";

const hostLanBridge: LanBridge = { getLanServerStatus, startLanServer, stopLanServer };

export interface LanCompanionPanelProps {
  bridge?: LanBridge;
  storage?: TextStorage | null;
  toasts?: Toasts;
}

export function LanCompanionPanel({
  bridge = hostLanBridge,
  storage = browserStorage(),
  toasts = toast,
}: LanCompanionPanelProps) {
  const { state, setPin, setPort, activate, deactivate, refresh } = useLanPanel({ bridge, storage, toasts });
  const { status, busy } = state;
  const canDeactivate = !busy && status?.enabled === true;
  return (
    <>
      <div style={{ display: "grid", gridTemplateColumns: "1fr 1fr", gap: 12 }}>
        <Field label="PIN local">
          <input
            className="settings-input"
            type="password"
            autoComplete="off"
            placeholder="Entrez un PIN"
            value={state.pin}
            onChange={(event) => setPin(event.target.value)}
          />
        </Field>
        <Field label="Port LAN">
          <input
            className="settings-input"
            type="number"
            min={1024}
            max={65535}
            value={state.port}
            onChange={(event) => setPort(event.target.value)}
          />
        </Field>
      </div>
      <div style={{ display: "flex", flexWrap: "wrap", gap: 8 }}>
        <button
          type="button"
          className="settings-save-btn"
          disabled={busy}
          style={busy ? { opacity: 0.6, cursor: "not-allowed" } : undefined}
          onClick={() => void activate()}
        >
          {busy ? "En cours…" : "Activer LAN"}
        </button>
        <button
          type="button"
          className="action-btn-ghost"
          disabled={!canDeactivate}
          style={canDeactivate ? undefined : { opacity: 0.55 }}
          onClick={() => void deactivate()}
        >
          Désactiver
        </button>
        <button type="button" className="action-btn-ghost" disabled={busy} onClick={() => void refresh()}>
          Actualiser
        </button>
      </div>
      {status && (
        <LanStatusBox status={status} onCopy={(text, label) => void copyText(text, label, pageCopyDeps(toasts))} />
      )}
    </>
  );
}
