// Writes the companion's PNG icons (32, 128, 256 and 512 pixels) next to this file; they are
// committed and the LAN server's build embeds them. Run again after changing draw-icon.js:
//   node companion/icons/generate-icons.js
import { writeFileSync } from "node:fs";
import { drawIcon, encodePng } from "./draw-icon.js";

export const ICON_SIZES = [32, 128, 256, 512];

for (const size of ICON_SIZES) {
  const png = encodePng(size, drawIcon(size));
  writeFileSync(new URL(`./${size}.png`, import.meta.url), png);
  console.log(`${size}.png: ${png.length} bytes`);
}
