// The LAN server's state, addresses, pairing code and QR code, as the last status reply says.
import type { LanServerStatus } from "../../../store/document/types";
import {
  buildPairingUrl,
  fallbackUrls,
  isPresent,
  lanStateOf,
  pairingRefusedUntil,
  refusedPairingsText,
  type LanState,
} from "./lanStatus";
import { PairingQrCode } from "./PairingQrCode";

const stateLabels: Record<LanState, { text: string; color: string }> = {
  active: { text: "Actif", color: "#2A4E27" },
  starting: { text: "Démarrage...", color: "#7A652E" },
  inactive: { text: "Inactif", color: "#7A7060" },
};

const copyButtonStyle = { padding: "2px 8px", fontSize: 12, marginLeft: 8 };

interface LanStatusBoxProps {
  status: LanServerStatus;
  onCopy(text: string, label: string): void;
  /** The time the status is shown at (Unix milliseconds). */
  now?: number;
}

const clockTime = (at: number) =>
  new Date(at).toLocaleTimeString("fr-FR", { hour: "2-digit", minute: "2-digit", second: "2-digit" });

export function LanStatusBox({ status, onCopy, now = Date.now() }: LanStatusBoxProps) {
  const state = stateLabels[lanStateOf(status)];
  const fallbacks = fallbackUrls(status);
  const pairingUrl = buildPairingUrl(status);
  const refusedUntil = pairingRefusedUntil(status, now);
  const refusedCount = refusedPairingsText(status);
  return (
    <div
      className="lan-status-box"
      style={{
        border: "1px solid #D8D0C4",
        padding: "12px 14px",
        fontSize: 13,
        color: "#5A5040",
        background: "#FAF7F2",
        display: "flex",
        flexDirection: "column",
        gap: 6,
      }}
    >
      <div>
        État: <strong style={{ color: state.color }}>{state.text}</strong>
      </div>
      {isPresent(status.lanUrl) && (
        <div>
          URL locale: <strong>{status.lanUrl}</strong>
          <button
            type="button"
            className="action-btn-ghost"
            style={copyButtonStyle}
            onClick={() => onCopy(status.lanUrl!, "URL LAN")}
          >
            Copier
          </button>
        </div>
      )}
      {isPresent(status.pairCode) && (
        <div>
          Code appairage: <strong>{status.pairCode}</strong>
        </div>
      )}
      {refusedUntil !== null && (
        <div className="lan-pairing-blocked" role="status" style={{ color: "#B04040", fontWeight: 600 }}>
          Appairage bloqué jusqu'à {clockTime(refusedUntil)}: trop d'essais avec un code ou un PIN erroné.
        </div>
      )}
      {refusedCount !== null && (
        <div className="lan-pairing-refused" style={{ color: "#7A652E" }}>
          {refusedCount}
        </div>
      )}
      {fallbacks.length > 0 && (
        <div>
          <div style={{ fontWeight: 600 }}>URLs de secours</div>
          {fallbacks.map((entry) => (
            <div key={entry.url}>
              {entry.url}
              {isPresent(entry.interfaceName) && ` (${entry.interfaceName})`}
              <button
                type="button"
                className="action-btn-ghost"
                style={copyButtonStyle}
                onClick={() => onCopy(entry.url, "URL de secours")}
              >
                Copier
              </button>
            </div>
          ))}
        </div>
      )}
      {pairingUrl !== null && (
        <div
          className="lan-qr"
          style={{
            background: "#FFFFFF",
            border: "1px solid #E6DED2",
            padding: 10,
            alignSelf: "flex-start",
            textAlign: "center",
          }}
        >
          <PairingQrCode url={pairingUrl} />
          <div style={{ fontSize: 12, color: "#7A7060" }}>Scannez pour ouvrir et préremplir le code</div>
        </div>
      )}
      {isPresent(status.networkWarning) && (
        <div style={{ color: "#7A652E" }}>Attention: vérifiez que les appareils sont sur le même Wi-Fi.</div>
      )}
      {isPresent(status.lastError) && (
        <div style={{ color: "#B04040" }}>Erreur: impossible de démarrer le LAN sur ce port.</div>
      )}
    </div>
  );
}
