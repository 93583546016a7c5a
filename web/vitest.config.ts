import { availableParallelism } from "node:os";
import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    // e2e/ holds the tests that take both sides: the window's and Chromium's suites run elsewhere.
    include: ["desktop/**/*.test.{ts,tsx}", "companion/**/*.test.{ts,js}", "e2e/*.test.mjs"],
    exclude: ["**/node_modules/**", "**/dist/**", "**/*.e2e.test.*"],
    environment: "node",
    // The dialogs' key trap is loaded apart in the window; tests have it from the start.
    setupFiles: ["desktop/testSetup.ts"],
    // A fresh process and DOM per file cost three times the tests' own time. The files of a
    // worker share them instead, and the setup file gives each file a clean page and fresh
    // modules of the project.
    isolate: false,
    // A loaded or 2-core machine runs the DOM suites and the PDF checks slowly: waits are
    // generous, and speed is measured by the benchmarks instead.
    testTimeout: 30_000,
    hookTimeout: 30_000,
    // The test run shares the machine with the window and browser suites: a worker per core
    // made workers start so slowly that the pool gave up on them (a fixed 60 s).
    maxWorkers: Math.max(1, Math.floor(availableParallelism() / 2)),
  },
});
