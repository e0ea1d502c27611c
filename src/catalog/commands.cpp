#include "catalog/commands.h"

#include "dispatch/args.h"
#include "catalog/catalog_home.h"
#include "catalog/detail.h"
#include "catalog/discover.h"
#include "catalog/home.h"
#include "catalog/search.h"

namespace brivanta::catalog {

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

Result<ordered_json> home_fetch_command(const CommandCall& call) {
    BRV_TRY(auto cloud, cloud_of(call));
    return answer(home_fetch(*cloud));
}

Result<ordered_json> home_fetch_hero_command(const CommandCall& call) {
    BRV_TRY(auto cloud, cloud_of(call));
    return answer(home_fetch_hero(*cloud));
}

Result<ordered_json> catalog_browse_command(const CommandCall& call) {
    BRV_TRY(auto cloud, cloud_of(call));
    std::string id = call.args.text("catalogId");
    auto page = call.args.opt_uint32("page");
    return answer(catalog_browse(*cloud, id, page));
}

Result<ordered_json> discover_fetch_command(const CommandCall& call) {
    BRV_TRY(auto cloud, cloud_of(call));
    DiscoverRequest req;
    req.media_type = call.args.text("mediaType");
    req.page = call.args.opt_uint32("page");
    req.sort_by = call.args.opt_text("sortBy");
    req.genre_id = call.args.opt_int32("genreId");
    req.year_from = call.args.opt_int32("yearFrom");
    req.year_to = call.args.opt_int32("yearTo");
    req.vote_average_min = call.args.opt_number("voteAverageMin");
    return answer(discover_fetch(*cloud, req));
}

Result<ordered_json> discover_genres_command(const CommandCall& call) {
    BRV_TRY(auto cloud, cloud_of(call));
    std::string media = call.args.text("mediaType");
    return answer(discover_genres(*cloud, media));
}

Result<ordered_json> discover_cloud_rails_command(const CommandCall& call) {
    BRV_TRY(auto cloud, cloud_of(call));
    std::string media = call.args.text("mediaType");
    return answer(discover_cloud_rails(*cloud, media));
}

Result<ordered_json> search_query_command(const CommandCall& call) {
    BRV_TRY(auto cloud, cloud_of(call));
    std::string query = call.args.text("query");
    auto page = call.args.opt_uint32("page");
    auto filter = call.args.opt_text("mediaFilter");
    return answer(search_query(*cloud, query, page, filter));
}

Result<ordered_json> detail_fetch_command(const CommandCall& call) {
    BRV_TRY(auto cloud, cloud_of(call));
    std::string id = call.args.text("id");
    return answer(detail_fetch(*cloud, id));
}

Result<ordered_json> detail_season_fetch_command(const CommandCall& call) {
    BRV_TRY(auto cloud, cloud_of(call));
    std::string tmdb = call.args.text("tmdb");
    int32_t season = call.args.int32("season");
    return answer(detail_season_fetch(*cloud, tmdb, season));
}

Result<ordered_json> detail_recommendations_fetch_command(const CommandCall& call) {
    BRV_TRY(auto cloud, cloud_of(call));
    std::string id = call.args.text("id");
    return answer(detail_recommendations_fetch(*cloud, id));
}

}  // namespace

void add_catalog_commands(dispatch::CommandTable& table) {
    namespace arg = dispatch::arg;
    table.push_back({"catalog_browse", Mode::Task, {arg::text("catalogId"), arg::opt_uint32("page")}, catalog_browse_command});
    table.push_back({"detail_fetch", Mode::Task, {arg::text("id")}, detail_fetch_command});
    table.push_back({"detail_recommendations_fetch", Mode::Task, {arg::text("id")}, detail_recommendations_fetch_command});
    table.push_back({"detail_season_fetch", Mode::Task, {arg::text("tmdb"), arg::int32("season")}, detail_season_fetch_command});
    table.push_back({"discover_cloud_rails", Mode::Task, {arg::text("mediaType")}, discover_cloud_rails_command});
    table.push_back({"discover_fetch", Mode::Task, {arg::text("mediaType"), arg::opt_uint32("page"), arg::opt_text("sortBy"), arg::opt_int32("genreId"), arg::opt_int32("yearFrom"), arg::opt_int32("yearTo"), arg::opt_number("voteAverageMin")}, discover_fetch_command});
    table.push_back({"discover_genres", Mode::Task, {arg::text("mediaType")}, discover_genres_command});
    table.push_back({"home_fetch", Mode::Task, {}, home_fetch_command});
    table.push_back({"home_fetch_hero", Mode::Task, {}, home_fetch_hero_command});
    table.push_back({"search_query", Mode::Task, {arg::text("query"), arg::opt_uint32("page"), arg::opt_text("mediaFilter")}, search_query_command});
}

}  // namespace brivanta::catalog
