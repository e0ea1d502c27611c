/*
 * Creates a playlist on the user's account: it checks the address or login, stores the record,
 * then gives it its roles, starts the first import and reads the finished row back. Nothing is
 * posted until the checks have passed. Once the record exists, a failure no longer undoes it; its
 * id is remembered in a mutex-guarded list, so that the next attempt resumes with the setup. Error
 * texts that quote the server's answer about a created record go through a masking step that hides
 * the password.
 */
#include "playlists/create.h"

#include <mutex>
#include <optional>
#include <vector>

#include "cloud/endpoints.h"
#include "cloud/envelope.h"
#include "cloud/request.h"
#include "cloud/session.h"
#include "core/text.h"
#include "iptv/cloud_playlists.h"
#include "import/import_jobs.h"
#include "playlists/local_index.h"
#include "playlists/manage.h"
#include "playlists/roles.h"

namespace brivanta::playlists {

namespace {

constexpr size_t kPostBodyBudget = 240;
constexpr size_t kMissingIdBudget = 200;

// A record that is no object, or lacks the key, counts as false.
bool truthy(const iptv::PlaylistRecord& record, const char* key) {
    if (!record.is_object()) return false;
    auto it = record.find(key);
    return it != record.end() && iptv::json_truthy(*it);
}

// Fails in three ways, each with its own text: the request did not go through, the status is
// outside 200 to 299, or the envelope is unreadable or says no.
Result<json> post_playlist(const cloud::CloudClient& cloud, const std::string& token, const json& body) {
    BRV_TRY(cloud::Headers headers, cloud::cloud_headers(token, false));
    BRV_TRY(net::HttpResponse response,
            cloud::send_cloud(cloud, "POST", cloud::endpoints().cloud_account + "/playlists", std::move(headers), body.dump()));
    std::string text = cloud::response_text(response);
    if (response.status < 200 || response.status > 299)
        return cloud::cloud_status_failure(response.status, text, kPostBodyBudget);
    auto envelope = cloud::parse_envelope(text);
    if (!envelope) return fail("Bad envelope: " + envelope.error());
    if (!envelope->success) return fail(cloud::cloud_refusal_text(*envelope, ""));
    // An answer without data still counts as stored. The null gives `created_id` no id, which
    // sends it to the account's list.
    return envelope->data.value_or(json(nullptr));
}

// Playlists the account stored for a create whose later steps failed, by the type, server and
// username posted: the same playlist added again takes its stored record up rather than
// posting a second copy.
struct StoredButUnfinished {
    std::string type, server, username;
    int64_t id = 0;
};
std::mutex& unfinished_lock() {
    static std::mutex m;
    return m;
}
// Held in memory only, so the entries last as long as the process. Callers must hold
// `unfinished_lock` while they use the returned reference.
std::vector<StoredButUnfinished>& unfinished() {
    static std::vector<StoredButUnfinished> v;
    return v;
}
std::optional<int64_t> unfinished_id(const std::string& type, const std::string& server, const std::string& username) {
    std::lock_guard<std::mutex> g(unfinished_lock());
    for (const auto& u : unfinished())
        if (u.type == type && u.server == server && u.username == username) return u.id;
    return std::nullopt;
}
void set_unfinished(const std::string& type, const std::string& server, const std::string& username,
                    std::optional<int64_t> id) {
    std::lock_guard<std::mutex> g(unfinished_lock());
    // Removing the old entry first keeps at most one per type, server and username. Called without
    // an id, this only forgets the entry.
    std::erase_if(unfinished(), [&](const auto& u) { return u.type == type && u.server == server && u.username == username; });
    if (id) unfinished().push_back({type, server, username, *id});
}

}  // namespace

std::string quote_without_secret(std::string text, std::string_view secret, size_t budget) {
    constexpr std::string_view kMask = "\u2022\u2022\u2022";
    // An empty secret has to leave here: empty text is found at every position, so the loop below
    // would insert masks without end.
    if (secret.empty()) return cut_text(text, budget);
    // A JSON text holds a secret with a quote, a backslash or a control character escaped.
    std::string quoted = json(std::string(secret)).dump(-1, ' ', false, json::error_handler_t::replace);
    // Drops the quotation marks that the dump puts around the text, leaving the form found inside
    // a larger JSON text: a"b is searched for as a\"b.
    std::string_view escaped = std::string_view(quoted).substr(1, quoted.size() - 2);
    // Masked before the cut, so a secret the cut would split is still found whole; the search
    // goes on after the mask, which may itself hold the secret ("•").
    auto mask = [&](std::string_view form) {
        for (size_t at = text.find(form); at != std::string::npos; at = text.find(form, at + kMask.size()))
            text.replace(at, form.size(), kMask);
    };
    mask(secret);
    // Skipped when escaping changed nothing, since the first pass has then already covered it.
    if (escaped != secret) mask(escaped);
    return cut_text(text, budget);
}

std::string playlist_record_name(const iptv::PlaylistRecord& record) {
    if (!record.is_object()) return "";
    // The first key that exists decides, even when its value is no string: a null
    // "name_collection" gives an empty name although "name" may be filled.
    for (const char* key : {"name_collection", "collection_name", "name"}) {
        auto it = record.find(key);
        if (it == record.end()) continue;
        return it->is_string() ? it->get<std::string>() : "";
    }
    return "";
}

namespace {

// The id of the record the account stored, from the answer or else from the account's list by
// the name given.
Result<int64_t> created_id(const cloud::CloudClient& cloud, const json& data, const std::string& name,
                           const std::string& password) {
    // A usable id is at least 1; anything lower means that the answer did not carry one.
    int64_t id = iptv::playlist_record_id(data);
    if (id >= 1) return id;
    BRV_TRY(auto records, iptv::fetch_account_playlists(cloud));
    std::string wanted = ascii_lower(name);
    for (const auto& r : records) {
        int64_t rid = iptv::playlist_record_id(r);
        // Names are compared without regard to ASCII case, and of several matches the highest id
        // wins: 12 and 15 give 15.
        if (rid >= 1 && ascii_lower(playlist_record_name(r)) == wanted && rid > id) id = rid;
    }
    if (id < 1)
        return fail("Playlist created but id missing in response: " +
                    quote_without_secret(data.dump(-1, ' ', false, json::error_handler_t::replace), password,
                                         kMissingIdBudget));
    return id;
}

// The steps after the account stored the playlist: roles, the first import and the row.
Result<PlaylistRow> finish_created(const std::shared_ptr<const cloud::CloudClient>& cloud,
                                   const PlaylistCreateRequest& request, const import::ImportTiming& timing, int64_t id,
                                   const std::string& name, const std::string& stored) {
    // The other primaries are demoted before this one is promoted, and a failed demotion stops the
    // setup, so the new playlist does not become a second primary beside one that could not be
    // cleared.
    if (request.make_primary) {
        BRV_TRY(auto records, iptv::fetch_account_playlists(*cloud));
        (void)clear_local_primary();
        for (const auto& r : records) {
            int64_t rid = iptv::playlist_record_id(r);
            if (rid < 1 || rid == id || !truthy(r, "is_primary_live_tv")) continue;
            // Takes away only the primary role; whether the playlist is a media source is sent
            // back as the record had it.
            auto demoted = put_playlist_roles_renewing(*cloud, rid, playlist_roles_body(false, truthy(r, "enabled_as_media_source")));
            if (!demoted) return fail("Demote Primary id=" + std::to_string(rid) + ": " + demoted.error());
        }
        auto set = put_playlist_roles_renewing(*cloud, id, playlist_roles_body(true, true));
        if (!set) return fail("Set Primary id=" + std::to_string(id) + ": " + set.error());
        // Here a failure ends the setup, whereas in the other branch the result of the same call
        // is ignored. The change is announced only after this step, when the roles are in place.
        BRV_CHECK(enforce_media_source_limit(*cloud, id));
        emit_live_primary_changed(id);
    } else {
        BRV_CHECK(put_playlist_roles_renewing(*cloud, id, playlist_roles_body(false, true)));
        (void)enforce_media_source_limit(*cloud, id);
    }
    (void)import::start_playlist_import(cloud, id, request.make_primary ? "initial" : "manual_media",
                                      import::ImportOrigin::playlist_create, timing);

    // Read afresh after the role changes, so the returned row shows what the account holds and not
    // what was asked for.
    BRV_TRY(auto rows, list_playlist_rows(*cloud));
    for (const auto& row : rows) {
        if (row.id != id) continue;
        // `create_playlist` searches the error for the words "saved but is not Primary" to avoid
        // wrapping it in a second message, so the two texts must change together.
        if (request.make_primary && !row.is_primary_live_tv)
            return fail("Playlist id=" + std::to_string(id) + " saved but is not Primary \u2014 try Set Primary");
        return row;
    }
    // Reached when the list does not show the new playlist; the row is then built from the values
    // that were sent.
    return PlaylistRow{id, name, stored, true, true, request.make_primary, false};
}

}  // namespace

Result<PlaylistRow> create_playlist(std::shared_ptr<const cloud::CloudClient> cloud, const PlaylistCreateRequest& request,
                                    const import::ImportTiming& timing) {
    BRV_TRY(std::string type, parse_playlist_type(request.playlist_type));
    std::string url(trim_space(request.url));
    if (url.empty()) return fail("URL is empty");
    // Both kinds of playlist use this struct. For an M3U playlist only the server is filled in,
    // with the classified URL.
    XtreamLogin login;
    if (type == "xc_api") {
        BRV_TRY(login, resolve_xtream_login(url, request.username, request.password));
    } else {
        BRV_TRY(login.server, classify_playlist_url(url));
    }
    std::string stored = stored_playlist_type(type, request.vod_catalog);
    // Contacts the server itself, so a wrong login or an unreadable playlist is refused before the
    // account stores anything.
    if (type == "xc_api") {
        BRV_CHECK(check_xtream_login(*cloud->http, login.server, login.username, login.password));
    } else {
        BRV_CHECK(check_m3u_playlist(*cloud->http, login.server));
    }
    std::string name(trim_space(request.name.value_or("")));
    if (name.empty()) name = "Playlist";
    json record{{"is_active", true}, {"name_collection", name}, {"password", login.password}, {"play_list_type", stored},
                {"playlist_type", stored}, {"url", login.server}, {"username", login.username}};

    // A playlist stored by an earlier create that did not finish is taken up while the account
    // still has it, so adding it again makes no second copy.
    int64_t id = 0;
    // The stored type is part of the key, so the same server and username under another stored
    // type is not a match. If the list cannot be fetched the create fails here, since posting
    // blindly could make a second copy. If the account no longer has the record, the id stays 0
    // and a new one is posted.
    if (auto earlier = unfinished_id(stored, login.server, login.username)) {
        BRV_TRY(auto records, iptv::fetch_account_playlists(*cloud));
        for (const auto& r : records)
            if (iptv::playlist_record_id(r) == *earlier) id = *earlier;
    }
    if (id < 1) {
        // The post runs inside the session retry, which supplies the token, so the closure must
        // not keep one from an earlier try.
        BRV_TRY(json data,
                cloud::with_session_retry(*cloud, [&](const std::string& token) { return post_playlist(*cloud, token, record); }));
        BRV_TRY(id, created_id(*cloud, data, name, login.password));
    }
    auto finished = finish_created(cloud, request, timing, id, name, stored);
    // Success clears the entry and failure stores the id, for a record taken up again just as for
    // a new one, so repeated failures keep pointing at the same record.
    set_unfinished(stored, login.server, login.username, finished ? std::nullopt : std::optional<int64_t>(id));
    // The user is told the account has the playlist now (the not-Primary sentence says so itself).
    if (!finished && finished.error().find("saved but is not Primary") == std::string::npos)
        return fail("Playlist \"" + name + "\" (id=" + std::to_string(id) +
                    ") was saved to the account, but its setup did not finish: " + finished.error());
    return finished;
}

}  // namespace brivanta::playlists
