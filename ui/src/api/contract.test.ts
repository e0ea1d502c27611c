// The page side of the contract with native (tests/contract/page-commands.json): every command
// the page sends is listed (as registered natively or still pending), no listed command is
// unused, and the answer records the wrappers declare read exactly the listed members.

import { describe, expect, it } from "vitest";

declare global {
  interface ImportMeta {
    glob<T>(pattern: string | string[], options: { query: string; import: string; eager: true }): Record<string, T>;
  }
}

interface RecordContract {
  members: string[];
  catalogItemMembers?: string[];
  pageOnly?: string[];
}

interface Contract {
  commands: { native: string[]; pending: string[] };
  records: Record<string, RecordContract>;
}

const contractFiles = import.meta.glob<string>("../../../tests/contract/page-commands.json", { query: "?raw", import: "default", eager: true });
const contract = JSON.parse(Object.values(contractFiles)[0]) as Contract;
const sources = import.meta.glob<string>(["../**/*.ts", "../**/*.tsx", "!../**/*.test.ts", "!../testing/**"], { query: "?raw", import: "default", eager: true });
const catalogSource = Object.values(import.meta.glob<string>("./catalog.ts", { query: "?raw", import: "default", eager: true }))[0];

/** The command names sent through invokeCommand anywhere in the page, shell plugins aside. */
function sentCommands(): Set<string> {
  const names = new Set<string>();
  for (const text of Object.values(sources)) {
    for (const m of text.matchAll(/invokeCommand\b[^(]*?\(\s*"([^"]+)"/g)) if (!m[1].startsWith("plugin:")) names.add(m[1]);
  }
  return names;
}

/** The member names of `export interface name { … }` in a source text (one level deep). */
function interfaceMembers(text: string, name: string): string[] | null {
  const start = text.indexOf(`export interface ${name} `);
  if (start < 0) return null;
  let depth = 0;
  let body = "";
  for (let i = text.indexOf("{", start); i < text.length; i++) {
    const ch = text[i];
    if (ch === "{") depth++;
    if (ch === "}" && --depth === 0) break;
    if (depth === 1 && ch !== "{") body += ch;
  }
  return [...body.matchAll(/^\s*([A-Za-z_][A-Za-z0-9_]*)\??:/gm)].map((m) => m[1]);
}

describe("the page and native stay in step", () => {
  it("every command the page sends is listed, and every listed command is sent", () => {
    const sent = sentCommands();
    const listed = new Set([...contract.commands.native, ...contract.commands.pending]);
    expect([...sent].filter((c) => !listed.has(c))).toEqual([]);
    expect([...listed].filter((c) => !sent.has(c))).toEqual([]);
    expect(contract.commands.native.filter((c) => contract.commands.pending.includes(c))).toEqual([]);
  });

  it.each(Object.entries(contract.records))("the %s answer declares the listed members", (name, record) => {
    const declared = interfaceMembers(catalogSource, name);
    expect(declared, `interface ${name}`).not.toBeNull();
    const expected = [...record.members, ...(record.catalogItemMembers ?? []), ...(record.pageOnly ?? [])];
    expect([...declared!].sort()).toEqual([...expected].sort());
  });
});
