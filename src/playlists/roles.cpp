#include "playlists/roles.h"

#include <algorithm>

#include "cloud/endpoints.h"
#include "cloud/envelope.h"
#include "cloud/request.h"
#include "cloud/session.h"
#include "dispatch/events.h"
#include "import/import_jobs.h"
#include "iptv/account_catalogs.h"
#include "iptv/cloud_playlists.h"
#include "iptv/local_playlists.h"
#include "iptv/orderings.h"
#include "playlists/local_index.h"

namespace brivanta::playlists {

namespace {

constexpr size_t kWriteBodyBudget = 240;

using Records = std::vector<iptv::PlaylistRecord>;

bool truthy(const iptv::PlaylistRecord& record, const char* key) {
    if (!record.is_object()) return false;
    auto it = record.find(key);
    return it != record.end() && iptv::json_truthy(*it);
}

// One write to the account's playlists: 2xx is success unless the body is an envelope that
// says otherwise; any other status is "HTTP {status}: {body}".
Status send_playlist_write(const cloud::CloudClient& cloud, const std::string& token, const std::string& method,
                           const std::string& url, std::string body) {
    BRV_TRY(cloud::Headers headers, cloud::cloud_headers(token, false));
    BRV_TRY(net::HttpResponse response, cloud::send_cloud(cloud, method, url, std::move(headers), std::move(body)));
    std::string text = cloud::response_text(response);
    if (response.status < 200 || response.status > 299)
        return cloud::cloud_status_failure(response.status, text, kWriteBodyBudget);
    auto envelope = cloud::parse_envelope(text);
    if (envelope && !envelope->success) return fail(cloud::cloud_refusal_text(*envelope, ""));
    return {};
}

Result<Records> fetch_records(const cloud::CloudClient& cloud) { return iptv::fetch_account_playlists(cloud); }

Status prefixed(Status status, const std::string& what, int64_t id) {
    if (status) return status;
    return fail(what + " id=" + std::to_string(id) + ": " + status.error());
}

// Every other active secondary Media Source, account or local, loses both roles.
Status disable_secondary_sources(const cloud::CloudClient& cloud, const Records& records, int64_t keep) {
    struct Entry {
        int64_t id;
        bool primary;
        bool active_source;
    };
    std::vector<Entry> entries;
    for (const auto& r : records)
        entries.push_back({iptv::playlist_record_id(r), truthy(r, "is_primary_live_tv"),
                           truthy(r, "enabled_as_media_source") && truthy(r, "is_active")});
    // Local rows are read leniently: a damaged index must not stop a change of account roles.
    for (const auto& l : iptv::load_local_playlist_index())
        entries.push_back({l.id, l.is_primary_live_tv, l.enabled_as_media_source && l.is_active});
    for (const Entry& e : entries) {
        if (e.id == 0 || e.id == keep || e.primary || !e.active_source) continue;
        if (e.id > 0) {
            BRV_CHECK(prefixed(put_playlist_roles_renewing(cloud, e.id, playlist_roles_body(false, false)),
                               "Disable Secondary", e.id));
        } else {
            BRV_CHECK(clear_local_roles(e.id));
        }
    }
    return {};
}

struct Wanted {
    bool primary;
    bool source;
};

Result<Wanted> resolve_roles(bool cur_primary, bool cur_source, const PlaylistRolesRequest& req) {
    bool primary = req.is_primary_live_tv.value_or(cur_primary);
    if (req.enabled_as_media_source == false && cur_primary && req.is_primary_live_tv != false)
        return fail("Cannot disable Media Source on Primary Live — set another Primary first");
    bool source = primary ? true : req.enabled_as_media_source.value_or(cur_source);
    return Wanted{primary, source};
}

Status drop_replacement(const cloud::CloudClient& cloud, int64_t id) {
    if (id > 0) return put_playlist_roles_renewing(cloud, id, playlist_roles_body(false, false));
    return clear_local_roles(id);
}

Status apply_account_roles(const cloud::CloudClient& cloud, const PlaylistRolesRequest& req) {
    BRV_TRY(Records records, fetch_records(cloud));
    auto target = std::find_if(records.begin(), records.end(),
                               [&](const auto& r) { return iptv::playlist_record_id(r) == req.id; });
    if (target == records.end()) return fail("Playlist id=" + std::to_string(req.id) + " not found");
    BRV_TRY(Wanted want, resolve_roles(truthy(*target, "is_primary_live_tv"), truthy(*target, "enabled_as_media_source"), req));
    if (want.source && !want.primary) BRV_CHECK(disable_secondary_sources(cloud, records, req.id));
    if (want.source && want.primary) {
        const std::vector<LocalPlaylistRow> local = iptv::load_local_playlist_index();
        struct Candidate {
            int64_t id;
            bool primary;
        };
        std::vector<Candidate> candidates;
        for (const auto& r : records) {
            int64_t rid = iptv::playlist_record_id(r);
            if (rid != req.id && truthy(r, "enabled_as_media_source"))
                candidates.push_back({rid, truthy(r, "is_primary_live_tv")});
        }
        size_t count = candidates.size();
        for (const auto& l : local)
            if (l.id != req.id && l.is_active && l.enabled_as_media_source) {
                ++count;
                if (!l.is_primary_live_tv) candidates.push_back({l.id, false});
            }
        if (count >= 2) {
            std::optional<int64_t> replace = req.replace_media_source_id;
            if (!replace)
                for (const auto& c : candidates)
                    if (!c.primary) {
                        replace = c.id;
                        break;
                    }
            if (!replace || *replace == 0 || *replace == req.id)
                return fail("Already 2 Media Sources — pick replaceMediaSourceId or demote another");
            BRV_CHECK(drop_replacement(cloud, *replace));
        }
    }
    if (want.primary) {
        (void)clear_local_primary();
        for (const auto& r : records) {
            int64_t rid = iptv::playlist_record_id(r);
            if (rid > 0 && rid != req.id && truthy(r, "is_primary_live_tv"))
                BRV_CHECK(put_playlist_roles_renewing(cloud, rid, playlist_roles_body(false, truthy(r, "enabled_as_media_source"))));
        }
    }
    BRV_CHECK(put_playlist_roles_renewing(cloud, req.id, playlist_roles_body(want.primary, want.source)));
    if (want.primary) emit_live_primary_changed(req.id);
    return {};
}

Status apply_local_roles(const cloud::CloudClient& cloud, const PlaylistRolesRequest& req) {
    auto not_found = [&] { return fail("Local playlist id=" + std::to_string(req.id) + " not found"); };
    BRV_TRY(auto local, read_local_index());
    auto row = std::find_if(local.begin(), local.end(), [&](const auto& l) { return l.id == req.id; });
    if (row == local.end()) return not_found();
    BRV_TRY(Wanted want, resolve_roles(row->is_primary_live_tv, row->enabled_as_media_source, req));
    BRV_TRY(Records records, fetch_records(cloud));
    if (want.source && !want.primary) BRV_CHECK(disable_secondary_sources(cloud, records, req.id));
    if (want.source && want.primary && !row->enabled_as_media_source) {
        size_t count = 0;
        for (const auto& r : records) count += iptv::playlist_record_id(r) > 0 && truthy(r, "enabled_as_media_source");
        for (const auto& l : local) count += l.id != req.id && l.is_active && l.enabled_as_media_source;
        if (count >= 2) {
            auto replace = req.replace_media_source_id;
            if (!replace || *replace == 0 || *replace == req.id) return fail("Disable a Media Source first");
            BRV_CHECK(drop_replacement(cloud, *replace));
        }
    }
    if (want.primary)
        for (const auto& r : records) {
            int64_t rid = iptv::playlist_record_id(r);
            if (rid > 0 && truthy(r, "is_primary_live_tv"))
                BRV_CHECK(prefixed(put_playlist_roles_renewing(cloud, rid,
                                                               playlist_roles_body(false, truthy(r, "enabled_as_media_source"))),
                                   "Demote Primary", rid));
        }
    {
        std::lock_guard<std::mutex> hold(local_index_lock());
        BRV_TRY(auto rows, read_local_index());
        auto it = std::find_if(rows.begin(), rows.end(), [&](const auto& l) { return l.id == req.id; });
        if (it == rows.end()) return not_found();
        if (want.primary)
            for (auto& l : rows) l.is_primary_live_tv = false;
        it->is_primary_live_tv = want.primary;
        it->enabled_as_media_source = want.source;
        it->is_active = true;
        BRV_CHECK(save_local_playlist_index(rows));
    }
    if (want.primary) emit_live_primary_changed(req.id);
    return {};
}

}  // namespace

json playlist_roles_body(bool primary, bool source) {
    return json{{"enabled_as_media_source", source}, {"is_primary_live_tv", primary}};
}

Status put_playlist_roles(const cloud::CloudClient& cloud, const std::string& token, int64_t id, const json& body) {
    return send_playlist_write(cloud, token, "PUT", cloud::endpoints().cloud_account + "/playlists/" + std::to_string(id) + "/media",
                               body.dump());
}

Status put_playlist_roles_renewing(const cloud::CloudClient& cloud, int64_t id, const json& body) {
    return cloud::with_session_retry(cloud, [&](const std::string& token) { return put_playlist_roles(cloud, token, id, body); });
}

void emit_live_primary_changed(int64_t id) {
    // Sorted keys give the order the page reads: playlistId, reason.
    dispatch::emit_event("live-primary-changed", ordered_json{{"playlistId", id}, {"reason", "primary"}});
}

Result<std::vector<PlaylistRow>> apply_playlist_roles(const cloud::CloudClient& cloud, const PlaylistRolesRequest& request) {
    if (request.id == 0) return fail("Invalid playlist id");
    BRV_CHECK(request.id > 0 ? apply_account_roles(cloud, request) : apply_local_roles(cloud, request));
    return list_playlist_rows(cloud);
}

Status enforce_media_source_limit(const cloud::CloudClient& cloud, int64_t kept_id) {
    BRV_TRY(Records records, fetch_records(cloud));
    std::vector<int64_t> account;
    for (const auto& r : records) {
        int64_t rid = iptv::playlist_record_id(r);
        if (rid >= 1 && truthy(r, "enabled_as_media_source") && truthy(r, "is_active")) account.push_back(rid);
    }
    std::stable_sort(account.begin(), account.end(), iptv::PrimaryLiveTvFirst(kept_id, records));
    std::vector<LocalPlaylistRow> local;
    for (const auto& l : iptv::load_local_playlist_index())
        if (l.is_active && l.enabled_as_media_source) local.push_back(l);
    std::stable_sort(local.begin(), local.end(), iptv::local_media_source_before);
    while (account.size() + local.size() > 2) {
        auto it = std::find_if(local.begin(), local.end(), [](const auto& l) { return !l.is_primary_live_tv; });
        if (it == local.end()) break;
        BRV_CHECK(clear_local_roles(it->id));
        local.erase(it);
    }
    while (!account.empty() && account.size() + local.size() > 2) {
        int64_t id = account.back();
        account.pop_back();
        if (id == kept_id) continue;
        BRV_CHECK(prefixed(put_playlist_roles_renewing(cloud, id, playlist_roles_body(false, false)), "Disable MS", id));
    }
    return {};
}

Status delete_playlist(const cloud::CloudClient& cloud, int64_t id) {
    if (id < 0) {
        BRV_CHECK(remove_local_playlist(id));
        import::forget_playlist_content(id);
        return {};
    }
    if (id == 0) return fail("Invalid playlist id");
    std::string url = cloud::endpoints().cloud_account + "/playlists/" + std::to_string(id);
    BRV_CHECK(cloud::with_session_retry(
        cloud, [&](const std::string& token) { return send_playlist_write(cloud, token, "DELETE", url, {}); }));
    import::forget_playlist_content(id);
    iptv::forget_catalog_playlist(id);
    return {};
}

std::vector<int64_t> own_catalog_playlists(const cloud::CloudClient* cloud) {
    std::vector<int64_t> own;
    for (const auto& l : iptv::load_local_playlist_index())
        if (l.is_primary_live_tv || (l.enabled_as_media_source && l.is_active)) own.push_back(l.id);
    auto owner = cloud::session_owner();
    if (!owner) return own;
    auto account = iptv::remembered_account_catalogs(owner->email);
    if (!account && cloud)
        if (auto records = iptv::fetch_account_playlists(*cloud)) account = iptv::catalog_playlist_ids(*records);
    if (account) own.insert(own.end(), account->begin(), account->end());
    return own;
}

}  // namespace brivanta::playlists
