// The Premiumize flow: a direct download of the magnet when Premiumize already holds it;
// otherwise a transfer, polled until finished, whose folder gives the file, the transfer then
// deleted unless the account keeps what it adds.
#pragma once

#include "core/result.h"
#include "debrid/toolkit.h"

namespace brivanta::debrid {

Result<DebridResolveResult> premiumize_resolve(const ProviderJob& job);

// The file of one "content" entry: a link (or stream link) beginning "http", named by its
// path or name; none for anything else.
std::optional<ProviderFile> premiumize_content_file(const json& entry);

// Nothing when the reply's content holds no usable file; else the chosen file's result or
// the error of choosing it.
std::optional<Result<DebridResolveResult>> premiumize_content_result(const json& reply,
                                                                     const DebridResolveRequest& request);

}  // namespace brivanta::debrid
