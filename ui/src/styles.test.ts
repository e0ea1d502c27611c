import { describe, expect, it } from "vitest";
import css from "./styles.css?raw";

// A rule left open (as a bad merge leaves one) makes every later rule a nested rule of it, so
// the player's video area and much else silently lose their styles.
function nestedRules(css: string): string[] {
  const text = css.replace(/\/\*[\s\S]*?\*\//g, "");
  const open: string[] = [];
  const nested: string[] = [];
  let start = 0;
  for (let i = 0; i < text.length; i++) {
    if (text[i] === "{") {
      const selector = text.slice(start, i).trim();
      if (open.length > 0 && !open.some((s) => s.startsWith("@"))) nested.push(`${open.at(-1)} → ${selector}`);
      open.push(selector);
      start = i + 1;
    } else if (text[i] === "}") {
      open.pop();
      start = i + 1;
    } else if (text[i] === ";") {
      start = i + 1;
    }
  }
  if (open.length > 0) nested.push(`unclosed: ${open.join(" → ")}`);
  return nested;
}

describe("style sheet", () => {
  it("closes every rule: no rule sits inside another outside an at-rule", () => {
    expect(nestedRules(css)).toEqual([]);
    expect(nestedRules(".a { color: red;\n.b { color: blue; }")).toHaveLength(2);
  });
});
