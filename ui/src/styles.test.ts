import { describe, expect, it } from "vitest";

declare global {
  interface ImportMeta {
    glob<T>(pattern: string | string[], options: { query: string; import: string; eager: true }): Record<string, T>;
  }
}

const styles = Object.values(import.meta.glob<string>("./styles.css", { query: "?raw", import: "default", eager: true }))[0];

// A rule left open swallows every rule after it (the browser reads them as nested rules of
// the open one), so whole screens lose their styles without any error.
describe("the style sheet", () => {
  it("closes every block it opens", () => {
    const css = styles.replace(/\/\*[\s\S]*?\*\//g, "");
    const open: number[] = [];
    css.split("\n").forEach((line: string, i: number) => {
      for (const ch of line) {
        if (ch === "{") open.push(i + 1);
        else if (ch === "}") expect(open.pop(), `a "}" without a block on line ${i + 1}`).toBeDefined();
      }
    });
    expect(open, "lines of blocks left open").toEqual([]);
  });
});
