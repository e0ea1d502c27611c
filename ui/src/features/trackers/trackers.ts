// Wrappers of the tracker connection and sync commands.

import { invokeCommand } from "../../shared/bridge";

export interface MetadataConnection {
  id: number;
  name: string;
  isActive: boolean;
  hasToken: boolean;
}

export interface DeviceLogin {
  provider: string;
  userCode: string;
  verificationUrl: string;
  intervalSecs: number;
  expiresIn: number;
}

export interface ConnectPoll {
  status: "pending" | "connected" | "expired" | "error" | "idle";
  message: string | null;
  items: MetadataConnection[] | null;
}

export function metadatasList(): Promise<MetadataConnection[]> {
  return invokeCommand<MetadataConnection[]>("metadatas_list", {});
}

export function metadataConnectPending(): Promise<DeviceLogin | null> {
  return invokeCommand<DeviceLogin | null>("metadata_connect_pending", {});
}

export function metadataConnectCancel(): Promise<void> {
  return invokeCommand("metadata_connect_cancel", {});
}

export function metadataConnectStart(provider: "trakt" | "simkl"): Promise<DeviceLogin> {
  return invokeCommand<DeviceLogin>("metadata_connect_start", { provider });
}

export function metadataConnectPoll(): Promise<ConnectPoll> {
  return invokeCommand<ConnectPoll>("metadata_connect_poll", {});
}

export function metadataSetActive(id: number, active: boolean): Promise<MetadataConnection[]> {
  return invokeCommand<MetadataConnection[]>("metadata_set_active", { id, active });
}

export function metadataDelete(id: number): Promise<MetadataConnection[]> {
  return invokeCommand<MetadataConnection[]>("metadata_delete", { id });
}

/** Starts the background tracker pull; the page ignores the answer and any failure. */
export function trackerSyncKick(): void {
  invokeCommand("tracker_sync_kick", {}).catch(() => {});
}
