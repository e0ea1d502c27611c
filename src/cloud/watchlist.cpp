/*
 * Sends one title to the account's watchlist and reads the resulting state out of the reply. The
 * HTTP status is judged first, then the envelope's success flag, and only then the data.
 */
#include "cloud/watchlist.h"

#include "app/args.h"
#include "cloud/cloud_calls.h"
#include "core/text.h"

namespace brivanta::cloud {
using namespace calls;

Result<WatchlistState> add_to_watchlist(const CloudClient& cloud, const std::string& access_token,
                                        const std::string& media_type, const std::string& tmdb,
                                        const std::optional<std::string>& imdb) {
    json ids{{"tmdb", tmdb}};
    if (imdb && !imdb->empty()) ids["imdb"] = *imdb;
    json body{{"ids", ids}, {"type", media_type}};
    BRV_TRY(Headers headers, cloud_headers(access_token, false));
    BRV_TRY(std::string url, endpoint(Base::V2, {"sync", "watchlist"}));
    net::HttpRequest request{"POST", url, std::move(headers), body.dump()};
    BRV_TRY(net::HttpResponse response, cloud.http->send(request));
    const std::string text = utf8_lossy(response.body);
    // Checked before parsing, so that an error page without an envelope is reported by its status
    // and the start of its text.
    if (response.status < 200 || response.status > 299)
        return fail("HTTP " + http_status_text(response.status) + ": " + cut_text(text, 300));
    BRV_TRY(Envelope envelope, parse_envelope(text));
    if (!envelope.success)
        return fail(envelope.message.empty() ? std::string("Cloud request failed") : envelope.message);
    WatchlistState state{true, std::nullopt};
    if (envelope.data && envelope.data->is_object()) {
        const json& d = *envelope.data;
        // A value of another type is passed over rather than refused: a status of "yes" leaves
        // true, a numeric id leaves none.
        if (auto s = d.find("status"); s != d.end() && s->is_boolean()) state.status = s->get<bool>();
        if (auto i = d.find("id"); i != d.end() && i->is_string() && !i->get_ref<const std::string&>().empty())
            state.id = i->get<std::string>();
    }
    return state;
}

}  // namespace brivanta::cloud
