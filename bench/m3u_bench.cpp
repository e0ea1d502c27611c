// Reads an M3U list with the program's own reader, as an import does after the download:
// UTF-8 decoding, the parse and the one-pass split into live channels and catalogue entries.
// With --save, also the texts of the channel file and the two catalogues, each made and
// dropped in turn as the import writes them.
//   m3u_bench [--save] FILE  →  one line: counts and seconds
#include <chrono>
#include <cstdio>
#include <string_view>

#include "iptv/m3u.h"
#include "core/files.h"
#include "core/text.h"

using namespace brivanta;
using namespace brivanta::iptv;

int main(int argc, char** argv) {
    bool save = argc == 3 && std::string_view(argv[1]) == "--save";
    if (argc != 2 && !save) {
        std::fprintf(stderr, "usage: m3u_bench [--save] FILE\n");
        return 2;
    }
    auto bytes = read_file(argv[argc - 1]);
    if (!bytes) {
        std::fprintf(stderr, "%s\n", bytes.error().c_str());
        return 1;
    }
    auto start = std::chrono::steady_clock::now();
    std::string text = utf8_lossy(std::move(*bytes));
    auto parsed = iptv::parse_m3u(std::move(text));
    if (!parsed) {
        std::fprintf(stderr, "%s\n", parsed.error().c_str());
        return 1;
    }
    size_t entries = parsed->entries.size();
    iptv::M3uSplit split = split_m3u_entries(parsed->entries);
    size_t saved = 0;
    if (save) {
        saved += m3u_channels_text(parsed->entries, split.channels).size();
        saved += m3u_catalog_text(parsed->entries, split.movies, "movie").size();
        saved += m3u_catalog_text(parsed->entries, split.series, "series").size();
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("m3u entries=%zu live=%zu movie=%zu series=%zu skipped=%u saved_bytes=%zu seconds=%.4f\n", entries,
                split.channels.size(), split.movies.size(), split.series.size(), parsed->skipped, saved, seconds);
    return 0;
}
