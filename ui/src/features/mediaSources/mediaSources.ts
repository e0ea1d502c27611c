// Wrappers of the add-on, resolver and media-source management commands.

import { invokeCommand } from "../../shared/bridge";

export interface AddonRow {
  id: string | number;
  name: string;
  urlHint: string | null;
  packageUrl?: string;
  isActive: boolean;
  kind: string;
  source: "sync" | "account";
  manageable: boolean;
  resources: string[];
}

export interface ManifestPreview {
  ok: boolean;
  error: string | null;
  name: string | null;
  version: string | null;
  description: string | null;
  resources: string[];
  urlHint: string | null;
  packagesCount: number;
  hasCatalog: boolean;
  installPath: string | null;
}

export interface AddonMutateRequest {
  source: string;
  id: string | number;
  packageUrl?: string | null;
  active?: boolean;
}

export interface RepairSyncAnswer {
  promotedPackages: number;
  deletedAccountRows: number;
  syncTotal: number;
  skipped: boolean;
  detail: string | null;
}

export interface ResolverRow {
  id: number;
  name: string;
  isActive: boolean;
  addToCloud: boolean;
  keyHint?: string;
}

export interface ResolverValidation {
  ok: boolean;
  provider: string;
  username: string | null;
  detail: string | null;
  error: string | null;
}

export interface ResolverUpsertRequest {
  id: number | null;
  name: string;
  credential: string | null;
  active: boolean;
  addToCloud: boolean;
  skipValidate: boolean;
}

export interface SmokePillar {
  id: "resolvers" | "playlists" | "addons" | "metadata";
  ok: boolean;
  count: number;
  error: string | null;
}

export interface SmokeAnswer {
  profileId: string | null;
  pillars: SmokePillar[];
}

export function resolversProviders(): Promise<{ id: string; label: string }[]> {
  return invokeCommand("resolvers_providers", {});
}

export function thirdpartiesList(): Promise<AddonRow[]> {
  return invokeCommand<AddonRow[]>("thirdparties_list", {});
}

export function addonsPreviewManifest(url: string): Promise<ManifestPreview> {
  return invokeCommand<ManifestPreview>("addons_preview_manifest", { request: { url } });
}

export function addonsInstall(url: string, active = true): Promise<AddonRow> {
  return invokeCommand<AddonRow>("addons_install", { request: { url, active } });
}

export function addonsSetActive(request: AddonMutateRequest): Promise<AddonRow> {
  return invokeCommand<AddonRow>("addons_set_active", { request });
}

export function addonsDelete(request: AddonMutateRequest): Promise<unknown> {
  return invokeCommand("addons_delete", { request });
}

export function orionInstall(url: string, active = true): Promise<AddonRow> {
  return invokeCommand<AddonRow>("orion_install", { request: { url, active } });
}

export function addonsRepairSync(): Promise<RepairSyncAnswer> {
  return invokeCommand<RepairSyncAnswer>("addons_repair_sync", {});
}

export function resolversList(): Promise<ResolverRow[]> {
  return invokeCommand<ResolverRow[]>("resolvers_list", {});
}

export function resolversValidate(name: string, credential: string): Promise<ResolverValidation> {
  return invokeCommand<ResolverValidation>("resolvers_validate", { request: { name, credential } });
}

export function resolversUpsert(request: ResolverUpsertRequest): Promise<unknown> {
  return invokeCommand("resolvers_upsert", { request });
}

export function resolversDelete(id: number): Promise<unknown> {
  return invokeCommand("resolvers_delete", { id });
}

export function mediaSourcesSmoke(): Promise<SmokeAnswer> {
  return invokeCommand<SmokeAnswer>("media_sources_smoke", {});
}
