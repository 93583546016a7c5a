import { defineConfig } from "vitest/config";

// Tests that render the front end's code in Debian's Chromium (headless, no display needed).
export default defineConfig({
  test: {
    include: ["e2e/**/*.chromium.test.ts"],
    environment: "node",
    testTimeout: 120_000,
    hookTimeout: 120_000,
  },
});
