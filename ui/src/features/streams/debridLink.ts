// A torrent item made playable through the account's debrid services.

import { qualityText, type SourceItem } from "./sourceRules";
import { debridResolve } from "./streams";

export const NO_INFO_HASH = "Source has no infoHash to resolve";

/** The debrid_resolve request for a torrent item: the file index and name go with it, so a pack plays the chosen file. */
export function debridRequestOf(item: SourceItem) {
  return {
    infoHash: item.infoHash ?? "",
    fileIdx: item.fileIdx,
    fileName: item.fileName,
    title: item.title || item.name || null,
    trackers: item.trackers,
  };
}

/** The item as a playable link; rejects with the service's text. */
export async function resolveThroughDebrid(item: SourceItem, resolve = debridResolve): Promise<SourceItem> {
  if (!item.infoHash) throw NO_INFO_HASH;
  const answer = await resolve(debridRequestOf(item));
  return {
    ...item,
    url: answer.playUrl,
    playable: true,
    needsDebrid: false,
    quality: item.sizeBytes ? qualityText(item) : "Debrid",
  };
}
