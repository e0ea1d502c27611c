#include "streams/commands.h"

#include "dispatch/args.h"
#include "store/vault.h"
#include "streams/environment.h"
#include "streams/last_link.h"
#include "streams/sources.h"
#include "streams/subtitles.h"

namespace brivanta::streams {

namespace {

using dispatch::CommandCall;
using dispatch::Mode;

// The request object under `key`, read by `read`; a refusal is the argument error.
template <typename T>
Result<T> request_arg(const CommandCall& call, std::string_view key, Result<T> (*read)(const json&)) {
    auto value = read(call.args.object(key));
    if (!value) return fail(call.args.invalid(key, value.error()));
    return std::move(*value);
}

Result<StreamsEnv> env_of(const CommandCall& call) {
    BRV_TRY(auto cloud, dispatch::managed_state<cloud::CloudClient>(call, "cloud"));
    return registered_env(std::move(cloud));
}

Result<ordered_json> sources_resolve_command(const CommandCall& call) {
    BRV_TRY(StreamsEnv env, env_of(call));
    BRV_TRY(SourcesResolveRequest request, request_arg(call, "request", read_sources_request));
    BRV_TRY(SourcesResolveResult result, gather_sources(env, std::move(request)));
    return sources_result_json(result);
}

Result<ordered_json> subtitles_resolve_command(const CommandCall& call) {
    BRV_TRY(StreamsEnv env, env_of(call));
    BRV_TRY(SourcesResolveRequest request, request_arg(call, "request", read_sources_request));
    BRV_TRY(SubtitlesResolveResult result, gather_subtitles(env, request));
    return subtitles_result_json(result);
}

Result<ordered_json> last_link_get_command(const CommandCall& call) {
    BRV_TRY(LastLinkQuery query, request_arg(call, "query", read_last_link_query));
    BRV_TRY(store::StoredSession session, store::load_session());
    StreamsEnv env = registered_env(nullptr);
    auto link = get_last_link(env.cache_root, session.profile_id, query, env.unix_now());
    if (!link) return ordered_json(nullptr);
    return last_link_json(*link);
}

Result<ordered_json> last_link_put_command(const CommandCall& call) {
    BRV_TRY(LastLinkPut put, request_arg(call, "request", read_last_link_put));
    BRV_TRY(store::StoredSession session, store::load_session());
    StreamsEnv env = registered_env(nullptr);
    BRV_CHECK(put_last_link(env.cache_root, session.profile_id, put, env.unix_now()));
    return ordered_json(nullptr);
}

}  // namespace

void add_streams_commands(dispatch::CommandTable& table) {
    table.push_back({"playback_last_link_get", Mode::Task, {dispatch::arg::object("query")}, last_link_get_command});
    table.push_back({"playback_last_link_put", Mode::Task, {dispatch::arg::object("request")}, last_link_put_command});
    table.push_back({"sources_resolve", Mode::Task, {dispatch::arg::object("request")}, sources_resolve_command});
    table.push_back({"subtitles_resolve", Mode::Task, {dispatch::arg::object("request")}, subtitles_resolve_command});
}

}  // namespace brivanta::streams
