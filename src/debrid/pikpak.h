// The PikPak flow: sign in with the row's credential, store a renewed credential back into
// the account's row, have PikPak fetch the torrent into the drive as an offline task, wait
// for it, find the file (one folder level down when needed), ask for its link, and move the
// task's file to the trash unless the account keeps what it adds.
//
// A renewed refresh token is never dropped: when storing it fails (after one retry) the flow
// goes on with it and keeps it for this credential in memory, so the next run signs in with
// it and stores it again.
#pragma once

#include <optional>
#include <vector>

#include "core/result.h"
#include "debrid/toolkit.h"

namespace brivanta::debrid {

Result<DebridResolveResult> pikpak_resolve(const ProviderJob& job);

// The entries of a folder listing's "files"; a folder's name ends with "/".
std::vector<ProviderFile> pikpak_list_folder(const json& reply);
std::optional<ProviderFile> pikpak_file_entry(const json& element);

}  // namespace brivanta::debrid
