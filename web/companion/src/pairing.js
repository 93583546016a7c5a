// Pairing from the overlay: the code and PIN go to the desktop, the token comes back.
import { jsonFetch } from "./api.js";
import { startLiveSync } from "./live.js";
import { closePairOverlay, storeToken } from "./session.js";
import { synchronizeState } from "./sync.js";
import { elements, toast } from "./ui.js";

let pairingUnderWay = false;

/**
 * @param {string} statusText
 * @param {string} toastText
 */
function refuse(statusText, toastText) {
  elements.pairStatusText.textContent = statusText;
  toast(toastText, "error");
}

export async function pairAndConnect() {
  if (pairingUnderWay) return;
  const code = elements.pairCodeInput.value.replace(/\s/g, "");
  const pin = elements.pairPinInput.value.trim();
  if (!code || !pin) {
    refuse("Code a 6 chiffres et PIN requis.", "Code a 6 chiffres et PIN requis.");
    return;
  }
  if (!/^[0-9]{6}$/.test(code)) {
    refuse("Le code doit contenir exactement 6 chiffres.", "Code invalide.");
    return;
  }
  pairingUnderWay = true;
  elements.pairConnectBtn.disabled = true;
  elements.pairStatusText.textContent = "Appairage en cours...";
  try {
    let reply;
    try {
      const answer = await jsonFetch("/api/lan/pair", { method: "POST", body: JSON.stringify({ code, pin }) });
      reply = /** @type {{ token?: unknown } | null} */ (answer);
    } catch {
      refuse("Echec appairage. Verifiez code, PIN et reseau Wi-Fi.", "Echec appairage.");
      return;
    }
    storeToken(reply && reply.token ? String(reply.token) : "");
    elements.pairPinInput.value = "";
    elements.pairStatusText.textContent = "Appairage reussi.";
    await synchronizeState("appairage", { force: true });
    startLiveSync();
    closePairOverlay();
    toast("Telephone connecte.");
  } finally {
    pairingUnderWay = false;
    elements.pairConnectBtn.disabled = false;
  }
}
