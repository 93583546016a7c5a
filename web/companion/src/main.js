// Entry of the companion page's script: bundled into one classic inline script at build time.
import { statusText } from "./status.js";

document.getElementById("status").textContent = statusText(navigator.onLine);
