import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: ["desktop/**/*.test.{ts,tsx}", "companion/**/*.test.{ts,js}"],
    exclude: ["**/node_modules/**", "**/dist/**", "**/*.e2e.test.*"],
    environment: "node",
  },
});
