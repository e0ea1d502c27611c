#include "addons/commands.h"

#include "addons/install.h"
#include "addons/key_check.h"
#include "addons/manage.h"
#include "addons/media_sources.h"
#include "addons/promotion.h"
#include "addons/resolvers.h"
#include "dispatch/args.h"

namespace brivanta::addons {

namespace {

using dispatch::CommandCall;
using dispatch::Mode;

Result<std::shared_ptr<cloud::CloudClient>> cloud_of(const CommandCall& call) {
    return dispatch::managed_state<cloud::CloudClient>(call, "cloud");
}

template <typename T>
Result<ordered_json> answer(Result<T> r) {
    if (!r) return fail(r.error());
    return to_json(*r);
}

template <typename T>
ordered_json json_list(const std::vector<T>& rows) {
    ordered_json out = ordered_json::array();
    for (const auto& r : rows) out.push_back(to_json(r));
    return out;
}

std::string length_fault(size_t got, std::string_view record, size_t expected) {
    return "invalid length " + std::to_string(got) + ", expected struct " + std::string(record) + " with " +
           std::to_string(expected) + (expected == 1 ? " element" : " elements");
}

// A boolean field that may be absent (its default) but not null or another kind.
Result<bool> flag_field(const json& object, std::string_view key, bool fallback) {
    auto it = object.find(key);
    if (it == object.end()) return fallback;
    return dispatch::as_bool(*it);
}

// {url, active} or [url] / [url, active].
struct UrlRequest {
    std::string url;
    bool active = true;
};

Result<UrlRequest> read_url_request(const json& v, std::string_view record, bool with_active) {
    UrlRequest r;
    if (v.is_object()) {
        dispatch::Fields f(v);
        BRV_TRY(r.url, f.text("url"));
        if (with_active) {
            BRV_TRY(auto active, f.opt_boolean("active"));
            r.active = active.value_or(true);
        }
        return r;
    }
    if (v.is_array()) {
        size_t most = with_active ? 2 : 1;
        if (v.empty() || v.size() > most) return fail(length_fault(v.size(), record, most));
        BRV_TRY(r.url, dispatch::as_text(v[0]));
        if (v.size() > 1) {
            BRV_TRY(r.active, dispatch::as_bool(v[1]));
        }
        return r;
    }
    return fail(dispatch::reason::type_mismatch(v, "struct " + std::string(record)));
}

template <typename T>
Result<T> request_of(const CommandCall& call, Result<T> (*read)(const json&)) {
    auto r = read(call.args.any("request"));
    if (!r) return fail(call.args.invalid("request", r.error()));
    return r;
}

Result<UrlRequest> read_preview(const json& v) { return read_url_request(v, "AddonManifestPreviewRequest", false); }
Result<UrlRequest> read_install(const json& v) { return read_url_request(v, "AddonInstallRequest", true); }
Result<UrlRequest> read_orion(const json& v) { return read_url_request(v, "OrionInstallRequest", true); }

Result<ResolverUpsertRequest> read_upsert(const json& v) {
    if (!v.is_object()) return fail(dispatch::reason::type_mismatch(v, "struct ResolverUpsertRequest"));
    dispatch::Fields f(v);
    ResolverUpsertRequest r;
    BRV_TRY(r.id, f.opt_integer("id"));
    BRV_TRY(r.name, f.text("name"));
    BRV_TRY(r.credential, f.opt_text("credential"));
    BRV_TRY(r.active, flag_field(v, "active", true));
    BRV_TRY(r.add_to_cloud, flag_field(v, "addToCloud", true));
    BRV_TRY(r.skip_validate, flag_field(v, "skipValidate", false));
    return r;
}

struct ValidateRequest {
    std::string name;
    std::string credential;
};

Result<ValidateRequest> read_validate(const json& v) {
    ValidateRequest r;
    if (v.is_object()) {
        dispatch::Fields f(v);
        BRV_TRY(r.name, f.text("name"));
        BRV_TRY(r.credential, f.text("credential"));
        return r;
    }
    if (v.is_array()) {
        if (v.size() != 2) return fail(length_fault(v.size(), "ResolverValidateRequest", 2));
        BRV_TRY(r.name, dispatch::as_text(v[0]));
        BRV_TRY(r.credential, dispatch::as_text(v[1]));
        return r;
    }
    return fail(dispatch::reason::type_mismatch(v, "struct ResolverValidateRequest"));
}

template <typename T, typename Read>
Result<std::optional<T>> nullable(const json& v, Read read) {
    if (v.is_null()) return std::optional<T>{};
    BRV_TRY(T value, read(v));
    return std::optional<T>(std::move(value));
}

// From an object (the four keys; "source" required) or an array in field order (at most four
// elements).
Result<AddonMutateRequest> read_addon_mutate_request(const json& value) {
    AddonMutateRequest r;
    if (value.is_object()) {
        dispatch::Fields f(value);
        if (!value.contains("source")) return fail("missing field `source`");
        BRV_TRY(r.source, dispatch::as_text(value["source"]));
        BRV_TRY(r.id, f.opt_integer("id"));
        BRV_TRY(r.package_url, f.opt_text("packageUrl"));
        BRV_TRY(r.active, f.opt_boolean("active"));
        return r;
    }
    if (value.is_array()) {
        if (value.empty() || value.size() > 4)
            return fail("invalid length " + std::to_string(value.size()) +
                        ", expected struct AddonMutateRequest with 4 elements");
        BRV_TRY(r.source, dispatch::as_text(value[0]));
        if (value.size() > 1) {
            BRV_TRY(r.id, nullable<int64_t>(value[1], dispatch::as_i64));
        }
        if (value.size() > 2) {
            BRV_TRY(r.package_url, nullable<std::string>(value[2], dispatch::as_text));
        }
        if (value.size() > 3) {
            BRV_TRY(r.active, nullable<bool>(value[3], dispatch::as_bool));
        }
        return r;
    }
    return fail(dispatch::reason::type_mismatch(value, "struct AddonMutateRequest"));
}

Result<ordered_json> preview_command(const CommandCall& call) {
    BRV_TRY(auto cloud, cloud_of(call));
    BRV_TRY(UrlRequest req, request_of(call, read_preview));
    return answer(addons_preview_manifest(*cloud, req.url));
}

Result<ordered_json> install_command(const CommandCall& call) {
    BRV_TRY(auto cloud, cloud_of(call));
    BRV_TRY(UrlRequest req, request_of(call, read_install));
    return answer(addons_install(*cloud, req.url, req.active));
}

Result<ordered_json> orion_command(const CommandCall& call) {
    BRV_TRY(auto cloud, cloud_of(call));
    BRV_TRY(UrlRequest req, request_of(call, read_orion));
    return answer(orion_install(*cloud, req.url, req.active));
}

Result<ordered_json> repair_command(const CommandCall& call) {
    BRV_TRY(auto cloud, cloud_of(call));
    return answer(promote_legacy_addons(*cloud, true));
}

Result<ordered_json> delete_command(const CommandCall& call) {
    BRV_TRY(auto cloud, cloud_of(call));
    BRV_TRY(AddonMutateRequest req, request_of(call, read_addon_mutate_request));
    BRV_CHECK(addons_delete(*cloud, req));
    return ordered_json(nullptr);
}

Result<ordered_json> set_active_command(const CommandCall& call) {
    BRV_TRY(auto cloud, cloud_of(call));
    BRV_TRY(AddonMutateRequest req, request_of(call, read_addon_mutate_request));
    return answer(addons_set_active(*cloud, req));
}

Result<ordered_json> list_command(const CommandCall& call) {
    BRV_TRY(auto cloud, cloud_of(call));
    BRV_TRY(auto rows, thirdparties_list(*cloud));
    return json_list(rows);
}

Result<ordered_json> providers_command(const CommandCall&) { return resolver_providers_json(); }

Result<ordered_json> resolvers_list_command(const CommandCall& call) {
    BRV_TRY(auto cloud, cloud_of(call));
    BRV_TRY(auto rows, resolvers_list(*cloud));
    return json_list(rows);
}

Result<ordered_json> resolvers_delete_command(const CommandCall& call) {
    BRV_TRY(auto cloud, cloud_of(call));
    int64_t id = call.args.integer("id");
    BRV_CHECK(resolvers_delete(*cloud, id));
    return ordered_json(nullptr);
}

Result<ordered_json> upsert_command(const CommandCall& call) {
    BRV_TRY(auto cloud, cloud_of(call));
    BRV_TRY(ResolverUpsertRequest req, request_of(call, read_upsert));
    return answer(resolvers_upsert(*cloud, req));
}

Result<ordered_json> validate_command(const CommandCall& call) {
    BRV_TRY(auto cloud, cloud_of(call));
    BRV_TRY(ValidateRequest req, request_of(call, read_validate));
    return answer(resolvers_validate(*cloud->http, req.name, req.credential));
}

Result<ordered_json> smoke_command(const CommandCall& call) {
    BRV_TRY(auto cloud, cloud_of(call));
    return to_json(media_sources_smoke(*cloud));
}

Result<ordered_json> metadatas_command(const CommandCall& call) {
    BRV_TRY(auto cloud, cloud_of(call));
    BRV_TRY(auto rows, metadatas_list(*cloud));
    return json_list(rows);
}

}  // namespace

void add_addons_commands(dispatch::CommandTable& table) {
    namespace arg = dispatch::arg;
    const std::vector<dispatch::Arg> request = {arg::any("request")};
    table.push_back({"addons_delete", Mode::Task, request, delete_command});
    table.push_back({"addons_install", Mode::Job, request, install_command});
    table.push_back({"addons_preview_manifest", Mode::Task, request, preview_command});
    table.push_back({"addons_repair_sync", Mode::Job, {}, repair_command});
    table.push_back({"addons_set_active", Mode::Task, request, set_active_command});
    table.push_back({"media_sources_smoke", Mode::Task, {}, smoke_command});
    table.push_back({"metadatas_list", Mode::Task, {}, metadatas_command});
    table.push_back({"orion_install", Mode::Task, request, orion_command});
    table.push_back({"resolvers_delete", Mode::Task, {arg::integer("id")}, resolvers_delete_command});
    table.push_back({"resolvers_list", Mode::Task, {}, resolvers_list_command});
    table.push_back({"resolvers_providers", Mode::Sync, {}, providers_command});
    table.push_back({"resolvers_upsert", Mode::Task, request, upsert_command});
    table.push_back({"resolvers_validate", Mode::Task, request, validate_command});
    table.push_back({"thirdparties_list", Mode::Job, {}, list_command});
}

}  // namespace brivanta::addons
