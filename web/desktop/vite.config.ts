import { fileURLToPath } from "node:url";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { defineConfig } from "vite";

const root = fileURLToPath(new URL(".", import.meta.url));

// The build output is embedded into the host binary, so it must hold no inline script:
// the page's policy admits only scripts of the application's own origin and their hashes.
export default defineConfig({
  root,
  publicDir: "config/public",
  plugins: [react(), tailwindcss()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    modulePreload: false,
    assetsInlineLimit: 0,
    sourcemap: false,
  },
  server: { port: 1420, strictPort: true, hmr: { port: 1421 } },
});
