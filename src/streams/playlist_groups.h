// The playlist branch of a sources lookup: the account's and the device's media-source
// playlists (at most two, Primary first) asked for one title at once, each answering one
// "PLAYLIST" group, in list order. Without an access token the branch is one "PLAYLIST"
// group labelled "Playlist" carrying that failure; with no playlist it is no group, or that
// group with "Failed to list playlists: {}" when the account's list failed. Never fails.
#pragma once

#include <vector>

#include "cloud/client.h"
#include "streams/records.h"

namespace brivanta::streams {

std::vector<StreamGroup> gather_playlist_groups(const cloud::CloudClient& cloud, const SourcesResolveRequest& request);

}  // namespace brivanta::streams
