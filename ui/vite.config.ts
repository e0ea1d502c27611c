import { defineConfig } from "vitest/config";

// The bundle is served by the native shell from its embedded page table under the app
// origin's root, so every asset path must be absolute ("/assets/index-HASH.js").
export default defineConfig({
  base: "/",
  build: {
    outDir: "dist",
    assetsDir: "assets",
    emptyOutDir: true,
    // Nothing is inlined into index.html: the page policy allows only same-origin scripts.
    assetsInlineLimit: 0,
  },
  test: {
    environment: "node",
    include: ["src/**/*.test.ts"],
  },
});
