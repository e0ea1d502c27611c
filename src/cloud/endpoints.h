// The one record of every outside origin the program talks to: the cloud service (one origin,
// a build setting, with its three API bases), TMDB's API and image hosts, Trakt, Simkl, each
// debrid service, PikPak's service domains, the update server and the product web site.
//
// Defaults are the production origins (the cloud and update origins are the build settings
// BRIVANTA_CLOUD_ORIGIN and BRIVANTA_UPDATE_ORIGIN). Tests point them elsewhere in one of two
// ways:
//   - a JSON file named by the environment variable BRIVANTA_ENDPOINTS_FILE, holding an object
//     with the keys of `apply_endpoint_overrides` (for example {"cloud": "http://127.0.0.1:5123",
//     "tmdbApi": "http://127.0.0.1:5123/3"}), read on every use;
//   - `set_endpoints_override` inside a test process.
// Unknown keys, values that are not http(s) URLs, and unreadable files are refused: the
// record then points every origin at an unresolvable host so nothing reaches the internet by
// mistake, and `endpoints_status` names the fault (start-up refuses to run with it).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/result.h"

namespace brivanta::cloud {

struct PikPakDomain {
    std::string domain;  // e.g. "mypikpak.com"
    std::string sign_in;  // origin of the sign-in host
    std::string drive;    // origin of the drive host

    bool operator==(const PikPakDomain&) const = default;
};

struct Endpoints {
    // The cloud service: origin and the three bases under it (derived from the origin).
    std::string cloud_origin;
    std::string cloud_account;  // origin + "/api/account"
    std::string cloud_v2;       // origin + "/api/v2"
    std::string cloud_v1;       // origin + "/api/v1"

    std::string tmdb_api_base;      // TMDB's short API host + "/3"
    std::string tmdb_api_alt_base;  // TMDB's main API host + "/3"
    std::string tmdb_image_base;    // TMDB's image host, no path

    std::string trakt_api_base;  // ends in "/"
    std::string simkl_api_base;  // ends in "/"

    // Debrid services: each API base is scheme and host.
    std::string real_debrid_api;
    std::string alldebrid_api;
    std::string premiumize_api;
    std::string debrid_link_api;
    std::string easydebrid_api;
    std::string offcloud_api;
    std::string debrider_api;
    std::string torbox_api;
    std::vector<PikPakDomain> pikpak_domains;  // exactly two, tried in order

    std::string update_origin;
    std::string web_site;  // the product's public web site

    // A PEM bundle of the authorities the cloud client trusts in place of the system's, so
    // a test can reach its loopback TLS peers; empty (the default): the system's.
    std::string trusted_ca_file;

    // The updater public key in place of the build setting BRIVANTA_UPDATER_PUBKEY, in the same
    // form (base64 of a minisign public-key file), so a test can sign updates for a loopback
    // update server; empty (the default): the build setting. Only the override file sets it.
    std::string updater_key;

    bool operator==(const Endpoints&) const = default;
};

// The production record (build settings for the cloud and update origins).
Endpoints default_endpoints();

// `base` with the overrides of a JSON object applied. Keys: "cloud" (origin; the three bases
// follow it), "tmdbApi", "tmdbApiAlt", "tmdbImages", "traktApi", "simklApi", "realDebrid",
// "allDebrid", "premiumize", "debridLink", "easyDebrid", "offcloud", "debrider", "torbox",
// "pikpakDomains" ([{domain, signIn, drive}, {…}]), "update", "webSite", "trustedCaFile"
// (an absolute path) and "updaterKey" (base64 of a minisign public-key file). Fails on an
// unknown key, a value of the wrong kind, a URL that is not http or https with a host, a
// relative path, or a key that is not of that form.
Result<Endpoints> apply_endpoint_overrides(Endpoints base, std::string_view json_text);

// Every key of the file (see above) set to one origin: what a loopback fake writes.
json endpoints_pointing_at(const std::string& origin);

// The record in force: the test override, else the defaults with BRIVANTA_ENDPOINTS_FILE
// applied. Safe from any thread.
Endpoints endpoints();

// Nothing, or the fault of the file named by BRIVANTA_ENDPOINTS_FILE.
Status endpoints_status();

// Replaces the record for this process (tests); nullopt goes back to the file and defaults.
// Answers the override it replaced, so a caller can put it back.
std::optional<Endpoints> set_endpoints_override(std::optional<Endpoints> record);

}  // namespace brivanta::cloud
