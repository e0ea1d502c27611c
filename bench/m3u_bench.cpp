// Reads an M3U list with the program's own reader, as an import does after the download:
// UTF-8 decoding, the parse, and the one-pass split into live channels and catalogue entries.
//   m3u_bench FILE  →  one line: counts and seconds
#include <chrono>
#include <cstdio>

#include "iptv/m3u.h"
#include "core/files.h"
#include "core/text.h"

using namespace brivanta;
using namespace brivanta::iptv;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: m3u_bench FILE\n");
        return 2;
    }
    auto bytes = read_file(argv[1]);
    if (!bytes) {
        std::fprintf(stderr, "%s\n", bytes.error().c_str());
        return 1;
    }
    auto start = std::chrono::steady_clock::now();
    std::string text = utf8_lossy(std::move(*bytes));
    auto parsed = iptv::parse_m3u(text);
    if (!parsed) {
        std::fprintf(stderr, "%s\n", parsed.error().c_str());
        return 1;
    }
    size_t entries = parsed->entries.size();
    iptv::M3uSplit split = split_m3u_entries(std::move(parsed->entries));
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("m3u entries=%zu live=%zu movie=%zu series=%zu skipped=%u seconds=%.4f\n", entries,
                split.channels.size(), split.movies.size(), split.series.size(), parsed->skipped, seconds);
    return 0;
}
