// The whole media import of one Xtream panel from a loopback fake: the playlist list from
// the fake cloud service, the panel's VOD answer of N entries (150,000 by default), the
// catalogue entries and the saved catalogue, timed from the request to the saved file.
//   import_bench [N]  →  one line: entries saved, the answer's size, seconds, peak memory
// The peak memory is the whole process's, the fake panel's copy of its answer included.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "cloud/client.h"
#include "fakes/fake_cloud.h"
#include "fakes/loopback_server.h"
#include "iptv/catalog.h"
#include "import/import_jobs.h"
#include "iptv/xtream.h"
#include "support/test_support.h"

using namespace brivanta;

namespace {

std::string vod_answer(size_t n) {
    std::string body = "[";
    for (size_t i = 0; i < n; ++i) {
        if (i) body += ',';
        std::string id = std::to_string(i + 1);
        body += R"j({"num":)j" + id + R"j(,"name":"Movie title number )j" + id + R"j( (2021)","stream_type":"movie","stream_id":)j" +
                id + R"j(,"stream_icon":"http://img.example-panel.tv/posters/)j" + id +
                R"j(.jpg","rating":"7.1","rating_5based":3.6,"added":"1700000000","is_adult":"0","category_id":")j" +
                std::to_string(i % 40) + R"j(","container_extension":"mkv","custom_sid":"","direct_source":"","tmdb_id":")j" +
                std::to_string(100000 + i) + R"j("})j";
    }
    return body + "]";
}

}  // namespace

int main(int argc, char** argv) {
    size_t n = argc > 1 ? std::stoul(argv[1]) : 150000;
    testing::TempHome home;
    testing::ScopedEnv keyfile{"BRIVANTA_PROTECT_KEYFILE_ONLY", "1"};
    testing::FakeCloud cloud;
    cloud.add_account("a@b.c", "pw", "Ann");
    if (!cloud.store_signed_in_session("a@b.c", "p1")) return 1;

    const std::string answer = vod_answer(n);
    testing::LoopbackServer panel("127.0.0.1", [&](httplib::Server& s) {
        s.Get("/player_api.php", [&](const httplib::Request& req, httplib::Response& res) {
            std::string action = req.get_param_value("action");
            res.set_content(action == "get_vod_streams" ? answer : std::string("[]"), "application/octet-stream");
        });
    });
    cloud.edit([&](testing::FakeCloudState& st) {
        st.account("a@b.c")->playlists = json::array(
            {json{{"xcapi_id", 1}, {"name_collection", "Bench"}, {"url", panel.origin()}, {"username", "user"},
                  {"password", "pass"}, {"playlist_type", "xc_api"}, {"enabled_as_media_source", true},
                  {"is_active", true}}});
    });
    auto client = cloud::make_cloud_client();
    if (!client) return 1;

    import::ImportTiming inline_job;
    inline_job.spawn = [](std::function<void()> body) { body(); };
    auto start = std::chrono::steady_clock::now();
    auto job = import::start_playlist_import(*client, 1, "manual_media", import::ImportOrigin::page, inline_job);
    auto done = std::chrono::steady_clock::now();
    if (!job) {
        std::fprintf(stderr, "%s\n", job.error().c_str());
        return 1;
    }
    size_t saved = iptv::saved_catalog_entry_count(1, "movie");
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("import entries=%zu answer_bytes=%zu peak_rss_mb=%.1f seconds=%.4f\n", saved, answer.size(),
                usage.ru_maxrss / 1024.0, std::chrono::duration<double>(done - start).count());
    return saved == n ? 0 : 1;
}
