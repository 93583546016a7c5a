export function statusText(online) {
  return online ? "Connexion au desktop..." : "Hors ligne";
}
