// Reads an Xtream VOD answer as the catalogue sync does: the panel list, the catalogue
// entries with their play URLs, then the catalogue's text written to a temporary file.
//   xtream_bench FILE  →  one line: entries written, seconds to read and seconds to write
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "iptv/xtream.h"

using namespace brivanta;
using namespace brivanta::iptv;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: xtream_bench FILE\n");
        return 2;
    }
    // The answer as the HTTP client hands it over: one text with room left at its end.
    std::FILE* in = std::fopen(argv[1], "rb");
    if (!in) {
        std::perror(argv[1]);
        return 1;
    }
    std::string body;
    body.reserve(static_cast<size_t>(std::filesystem::file_size(argv[1])) + 64);
    char chunk[65536];
    while (size_t n = std::fread(chunk, 1, sizeof chunk, in)) body.append(chunk, n);
    std::fclose(in);
    iptv::PlaylistSource source{"Bench", "http://line.example-panel.tv:8080", "user", "pass", "xc_api", 1, false};
    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    // The answer goes once the entries are out, as in the catalogue sync.
    auto entries = iptv::read_catalog_answer(std::move(body));
    if (!entries) {
        std::fprintf(stderr, "%s\n", entries.error().c_str());
        return 1;
    }
    iptv::name_catalog_categories(*entries, {});
    iptv::CatalogFile file = finish_xtream_catalog(source, "movie", std::move(*entries));
    auto read_done = Clock::now();
    std::string text = iptv::catalog_to_json(file);
    auto path = std::filesystem::temp_directory_path() / ("xtream_bench_" + std::to_string(::getpid()) + ".json");
    if (auto written = iptv::write_cache_file(path, text); !written) {
        std::fprintf(stderr, "%s\n", written.error().c_str());
        return 1;
    }
    auto write_done = Clock::now();
    std::filesystem::remove(path);
    std::printf("xtream entries=%zu bytes_written=%zu seconds=%.4f write_seconds=%.4f\n", file.entries.size(),
                text.size(), std::chrono::duration<double>(read_done - start).count(),
                std::chrono::duration<double>(write_done - read_done).count());
    return 0;
}
