// The lines (and the add-on rows' keys) the media-sources screens build from native answers.

import type { AddonRow, ManifestPreview, RepairSyncAnswer, ResolverRow, ResolverValidation, SmokePillar } from "./mediaSources";

/** The key check's line; it reads as a success when it starts with "OK". */
export function validationLine(answer: ResolverValidation): string {
  if (!answer.ok) return answer.error || "Validate failed";
  const who = answer.username ? `OK — ${answer.username}` : "OK";
  return answer.detail ? `${who} · ${answer.detail}` : who;
}

export function isOkLine(line: string): boolean {
  return line.startsWith("OK");
}

export function resolverSavedLine(name: string, isNew: boolean, active: boolean, addToCloud: boolean): string {
  return isNew ? `Saved ${name} (active=${active}, add_to_cloud=${addToCloud})` : `Updated ${name}`;
}

export function resolverRowLine(row: ResolverRow): string {
  const use = row.isActive ? "Used for Play resolve" : "Skipped when resolving magnets";
  const cloud = row.addToCloud !== false ? "add_to_cloud on" : "add_to_cloud off";
  const key = row.keyHint ? ` · key ${row.keyHint}` : " · no key";
  return `${use} · ${cloud}${key}`;
}

export function orionRowLine(row: AddonRow): string {
  const hint = row.urlHint ? ` · ${row.urlHint}` : "";
  return `orion · account · ${row.isActive ? "active" : "inactive"}${hint}`;
}

export function previewLine(p: ManifestPreview): string {
  let line = p.name ?? "";
  if (p.version) line += ` v${p.version}`;
  line += ` · path=${p.installPath ?? ""}`;
  if (p.packagesCount > 0) line += ` · ${p.packagesCount} package(s)`;
  line += ` · ${p.resources.length ? p.resources.join(", ") : "resources?"}`;
  if (p.description) line += ` — ${p.description.slice(0, 120)}`;
  return line;
}

export function installedPlace(row: Pick<AddonRow, "source" | "kind">): string {
  if (row.source === "sync") return "sync packages";
  if (row.kind === "catalog") return "catalog (account)";
  return row.source;
}

export function installedLine(row: AddonRow): string {
  return `Installed “${row.name}” → ${installedPlace(row)}`;
}

export function repairLine(answer: RepairSyncAnswer): string {
  return answer.skipped ? answer.detail ?? "" : `Repair sync: ${answer.detail ?? ""} (sync total ${answer.syncTotal})`;
}

export function addonRowLine(row: AddonRow): string {
  const hint = row.urlHint ? ` · ${row.urlHint}` : "";
  return `${row.kind} · ${row.source === "sync" ? "sync" : "account"} · ${row.isActive ? "active" : "inactive"}${hint}`;
}

/** The add-on rows as the add-ons screen lists them: no Orion, split by where they are kept. */
export function splitAddons(rows: readonly AddonRow[]): { sync: AddonRow[]; account: AddonRow[] } {
  const listed = rows.filter((r) => r.kind !== "orion");
  return { sync: listed.filter((r) => r.source === "sync"), account: listed.filter((r) => r.source !== "sync") };
}

/**
 * Each row's key in its list: its source, package URL and kind (the id stands in for a row
 * without a package URL). Synchronised packages nearly all carry the id 0, so the id alone
 * would give many rows one key; a row repeating all three gets its place among the repeats.
 */
export function addonRowKeys(rows: readonly AddonRow[]): string[] {
  const seen = new Map<string, number>();
  return rows.map((r) => {
    const base = JSON.stringify([r.source, r.packageUrl ?? null, r.kind, r.packageUrl ? null : r.id]);
    const repeats = seen.get(base) ?? 0;
    seen.set(base, repeats + 1);
    return repeats === 0 ? base : `${base}#${repeats}`;
  });
}

export function orionRowOf(rows: readonly AddonRow[]): AddonRow | null {
  return rows.find((r) => r.kind === "orion") ?? null;
}

export function pillarLine(p: SmokePillar): string {
  return p.ok ? `${p.count} item(s)` : p.error || "failed";
}
