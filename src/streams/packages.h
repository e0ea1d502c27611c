// The profile's add-on packages of one resource ("stream" or "subtitles") from the account's
// synchronised package list, their order (newest stamp first), their labels, the address of
// one package's resource for one title, and the small texts the gatherers share.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/client.h"
#include "core/json.h"
#include "core/result.h"
#include "net/http_client.h"
#include "streams/records.h"

namespace brivanta::streams {

inline constexpr std::string_view kSessionRevoked =
    "Session expired or revoked — sign out and sign in again in Settings";

// The synchronised list's rows whose "type" text equals `resource` without regard to ASCII
// case, in listing order (one request, no retry of its own).
Result<std::vector<json>> list_resource_packages(const cloud::CloudClient& cloud, const std::string& token,
                                                 std::string_view resource);

// The same under the one-retry rule of cloud calls, a final failure worded by
// `map_session_expired_error`.
Result<std::vector<json>> list_packages_with_retry(const cloud::CloudClient& cloud, std::string_view resource);

// True when row `a` comes before row `b`: the greater "last_updated" (else "lastUpdated")
// text first, then the smaller label; a stable sort keeps the rest in listing order.
bool package_recency_less(const json& a, const json& b);

// "master_name" when present (a non-text gives "Addon"), else "name" likewise, else "Addon".
std::string addon_package_label(const json& row);

// The row's "url" template with "%type" = resource and "%query" = its query template for the
// media word, filled with the id its "keywords" prefer, the season and the episode.
Result<std::string> build_addon_resource_url(const json& row, const SourcesResolveRequest& request,
                                             std::string_view media_word, std::string_view resource);

// The GET of one add-on resource answer (streams or subtitles) under `timeout`, its body held
// to 8 MB ("Add-on answer is larger than 8 MB"): the longest stream lists with room.
net::HttpRequest addon_resource_request(std::string url, std::chrono::milliseconds timeout);
// Puts the add-on requests of one lookup under one limit of 32 MB together besides their own
// ("The set of add-on answers is larger than 32 MB").
void share_addon_answer_limit(std::vector<net::HttpRequest>& requests);

// Texts naming "401" or "invalid access token" become `kSessionRevoked`; others unchanged.
std::string map_session_expired_error(const std::string& text);

// The text whole when it has at most `limit` bytes, else cut at a character boundary + "…".
std::string clip_sources_text(std::string_view text, size_t limit);

// The label reduced for ids: every character but an ASCII letter or digit becomes one "_".
std::string safe_label(std::string_view label);

// One id key per package, in order, for the ids of its items: the safe label, except that a
// package whose safe label an earlier one already took (the same add-on installed twice, or
// labels differing only in characters the safe label drops) gets "{safe label}_{n}" with the
// smallest n from 2 that no package's safe label nor earlier key holds; so items of two
// packages never share an id.
std::vector<std::string> package_id_keys(const std::vector<std::string>& labels);

}  // namespace brivanta::streams
