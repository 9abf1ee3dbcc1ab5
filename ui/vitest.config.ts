// Unit tests: the pure functions in Node with no browser, and a few views in a
// simulated DOM (happy-dom, chosen per file).
import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: ["tests/unit/**/*.test.{ts,tsx}"],
    environment: "node",
  },
});
