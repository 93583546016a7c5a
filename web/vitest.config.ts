import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: ["desktop/**/*.test.{ts,tsx}", "companion/**/*.test.{ts,js}"],
    exclude: ["**/node_modules/**", "**/dist/**", "**/*.e2e.test.*"],
    environment: "node",
    // A loaded or 2-core machine runs the DOM suites and the PDF checks slowly: waits are
    // generous, and speed is measured by the benchmarks instead.
    testTimeout: 30_000,
    hookTimeout: 30_000,
  },
});
