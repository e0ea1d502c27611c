import { describe, expect, it } from "vitest";

// The page's style sheet is one flat list of rules (and @-blocks around rules): a lost
// closing brace would quietly nest every later rule inside the one before and switch it off.
describe("the page's style sheet", () => {
  it("closes every rule, and nests rules only inside @-blocks", async () => {
    // Read from disk: the test runner hands style sheets to a test as empty modules.
    const fsModule = "node:fs";
    const { readFileSync } = (await import(/* @vite-ignore */ fsModule)) as { readFileSync: (path: URL, encoding: "utf8") => string };
    const sheet = readFileSync(new URL("../styles.css", import.meta.url), "utf8");
    expect(sheet.length).toBeGreaterThan(0);
    const text = sheet.replace(/\/\*[\s\S]*?\*\//g, "");
    const open: string[] = [];
    const nested: string[] = [];
    let head = "";
    for (const ch of text) {
      if (ch === "{") {
        if (open.length > 0 && !open[open.length - 1].startsWith("@")) nested.push(head.trim());
        open.push(head.trim());
        head = "";
      } else if (ch === "}") {
        open.pop();
        head = "";
      } else if (ch === ";") head = "";
      else head += ch;
    }
    expect(nested).toEqual([]);
    expect(open).toEqual([]);
  });
});
