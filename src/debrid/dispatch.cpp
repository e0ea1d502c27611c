#include "debrid/dispatch.h"

#include "core/text.h"
#include "debrid/alldebrid.h"
#include "debrid/debrider.h"
#include "debrid/debridlink.h"
#include "debrid/easydebrid.h"
#include "debrid/offcloud.h"
#include "debrid/pikpak.h"
#include "debrid/premiumize.h"
#include "debrid/realdebrid.h"

namespace brivanta::debrid {

namespace {

using Flow = Result<DebridResolveResult> (*)(const ProviderJob&);

struct FlowRow {
    std::string_view id;
    Flow flow;
};

constexpr FlowRow kFlows[] = {
    {"realdebrid", realdebrid_resolve}, {"alldebrid", alldebrid_resolve}, {"premiumize", premiumize_resolve},
    {"debridlink", debridlink_resolve}, {"easydebrid", easydebrid_resolve}, {"offcloud", offcloud_resolve},
    {"debrider", debrider_resolve},     {"pikpak", pikpak_resolve},
};

}  // namespace

std::string canonical_provider_id(std::string_view name) {
    std::string id;
    for (char c : ascii_lower(trim_space(name)))
        if (c != ' ' && c != '-' && c != '_') id += c;
    if (id == "rd") id = "realdebrid";
    else if (id == "ad") id = "alldebrid";
    else if (id == "pm") id = "premiumize";
    else if (id == "debridlinkcom") id = "debridlink";
    if (id == "torbox") return id;
    for (const auto& row : kFlows)
        if (row.id == id) return id;
    return "";
}

Result<DebridResolveResult> resolve_with_provider(ProviderJob job) {
    for (const auto& row : kFlows) {
        if (row.id != job.provider) continue;
        job.magnet = build_magnet_uri(job.info_hash, job.request.title, job.request.trackers);
        return row.flow(job);
    }
    return fail(std::string(kNoActiveResolver));
}

}  // namespace brivanta::debrid
