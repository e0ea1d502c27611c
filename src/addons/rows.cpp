#include "addons/rows.h"

#include "core/result.h"
#include "addons/manifest.h"
#include "addons/addons.h"
#include "core/remote_json.h"
#include "core/text.h"

namespace brivanta::addons {

namespace {

constexpr size_t kHintBytes = 72;

// The first present of two keys decides: its boolean, or true for any other value.
bool flag_over(const json& row, std::string_view first, std::string_view second) {
    const json* v = first_member(row, {first, second});
    return !v || !v->is_boolean() || v->get<bool>();
}

// The first present of two keys decides: its text, or `fallback` for any other value.
std::string text_over(const json& row, std::string_view first, std::string_view second, std::string_view fallback) {
    const json* v = first_member(row, {first, second});
    const std::string* s = as_string(v);
    return v && s ? *s : std::string(fallback);
}

void set_url(AddonRow& row, const std::string& url) {
    if (url.empty()) return;
    row.url_hint = addon_url_hint(url);
    row.package_url = url;
}

}  // namespace

ordered_json to_json(const AddonRow& row) {
    ordered_json out;
    out["id"] = row.id;
    out["name"] = row.name;
    out["urlHint"] = row.url_hint ? ordered_json(*row.url_hint) : ordered_json(nullptr);
    if (row.package_url) out["packageUrl"] = *row.package_url;
    out["isActive"] = row.is_active;
    out["kind"] = row.kind;
    out["source"] = row.source;
    out["manageable"] = row.manageable;
    out["resources"] = row.resources;
    return out;
}

std::string addon_url_hint(std::string_view url) { return cut_text(url.substr(0, url.find('?')), kHintBytes); }

int64_t addon_row_id(const json& row) {
    const json* id = member(row, "id");
    if (auto n = as_int64(id)) return *n;
    if (const std::string* s = as_string(id))
        if (auto n = parse_decimal_i64(*s)) return *n;
    return 0;
}

AddonRow account_addon_row(const json& row) {
    AddonRow r;
    r.source = "account";
    r.kind = "catalog";
    r.name = addons::addon_display_name(row);
    if (!row.is_object()) return r;
    r.id = addon_row_id(row);
    std::string url = addons::addon_manifest_url(row);
    set_url(r, url);
    r.is_active = flag_over(row, "is_active", "active");
    r.kind = is_orion(r.name, url) ? "orion" : ascii_lower(text_over(row, "type", "resource", "catalog"));
    r.manageable = r.id > 0;
    return r;
}

AddonRow package_addon_row(const json& package) {
    AddonRow r;
    r.source = "sync";
    r.kind = "stream";
    r.name = "addon";
    r.manageable = true;
    if (!package.is_object()) return r;
    r.id = addon_row_id(package);
    r.name = text_over(package, "master_name", "name", "addon");
    const std::string* url = as_string(member(package, "url"));
    std::string u = url ? *url : "";
    set_url(r, u);
    r.is_active = flag_over(package, "isActive", "is_active");
    const std::string* type = as_string(member(package, "type"));
    r.kind = is_orion(r.name, u) ? "orion" : type ? ascii_lower(*type) : "stream";
    return r;
}

}  // namespace brivanta::addons
