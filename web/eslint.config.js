// Lint rules for the desktop page, the phone companion and the tests (`npx eslint .` here; a test
// of `make test`). Imports name the file that defines what they use, never a folder index, and
// the rooms import one way: screens -> editor -> print -> store; inside the store, the store
// object -> host -> document. Screens do not import each other.
import js from "@eslint/js";
import importPlugin from "eslint-plugin-import";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

/** What each room must not import (paths from web/; `except` is relative to `from`). */
const roomZones = [
  // The document runs anywhere: nothing of the page, the store object or the host.
  { target: "./desktop/store/document", from: "./desktop", except: ["./store/document"] },
  // The host calls carry document values and nothing else of the page.
  { target: "./desktop/store/host", from: "./desktop", except: ["./store/document", "./store/host"] },
  // Printing runs without React and without the store object.
  { target: "./desktop/print", from: "./desktop", except: ["./print", "./store/document", "./store/host"] },
  { target: "./desktop/store", from: "./desktop/editor" },
  { target: "./desktop/store", from: "./desktop/screens" },
  { target: "./desktop/editor", from: "./desktop/screens" },
  // Each screen is its own folder: what two screens use lives in screens/shared, and only the
  // application shell (screens/shell) puts the screens together.
  ...["clients", "invoices", "settings", "shared"].map((screen) => ({
    target: `./desktop/screens/${screen}`,
    from: "./desktop/screens",
    except: [...new Set([`./${screen}`, "./shared"])],
    message: "Screens do not import each other: move what they share to screens/shared.",
  })),
  // The phone's page is served alone; of the desktop it shares these platform-free modules.
  {
    target: "./companion",
    from: "./desktop",
    except: ["./store/document", "./print/html.ts"],
  },
  // No folder index: an import leads straight to the file that defines the name.
  { target: "./desktop", from: "./desktop/**/index.ts", message: "Import the file that defines the name." },
];

/** Tests may set up a whole page and its host, so only these rules hold for them. */
const testZones = roomZones.filter(
  (zone) =>
    zone.target === "./companion" ||
    zone.message === "Import the file that defines the name." ||
    zone.target.startsWith("./desktop/screens/"),
);

export default tseslint.config(
  { ignores: ["**/dist/**", "**/node_modules/**"] },
  js.configs.recommended,
  tseslint.configs.recommended,
  {
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
    plugins: { import: importPlugin, "react-hooks": reactHooks },
    settings: { "import/resolver": { node: { extensions: [".ts", ".tsx", ".js", ".mjs"] } } },
    rules: {
      "import/no-restricted-paths": ["error", { zones: roomZones }],
      "import/no-duplicates": "error",
      // An unused name is an error, except a leading underscore: a slot kept on purpose.
      "@typescript-eslint/no-unused-vars": [
        "error",
        { argsIgnorePattern: "^_", varsIgnorePattern: "^_", caughtErrorsIgnorePattern: "^_" },
      ],
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
    },
  },
  {
    // Printing, the host calls and the document are plain modules: React stays in the components.
    files: ["desktop/print/**", "desktop/store/document/**", "desktop/store/host/**"],
    ignores: ["**/*.test.*"],
    rules: { "no-restricted-imports": ["error", { paths: ["react", "react-dom"] }] },
  },
  {
    files: ["**/*.test.{ts,tsx,js,mjs}", "**/*.bench.ts"],
    rules: { "import/no-restricted-paths": ["error", { zones: testZones }] },
  },
);
