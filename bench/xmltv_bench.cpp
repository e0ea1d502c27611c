// Reads an XMLTV guide with the program's own streaming reader, fed from the file in chunks
// of 16 KiB as a download would feed it, with the current time as the reference time.
//   xmltv_bench FILE  →  one line: programmes kept and seconds
#include <chrono>
#include <cstdio>
#include <ctime>

#include "iptv/xmltv.h"

using namespace brivanta::iptv;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: xmltv_bench FILE\n");
        return 2;
    }
    std::FILE* in = std::fopen(argv[1], "rb");
    if (!in) {
        std::perror(argv[1]);
        return 1;
    }
    auto start = std::chrono::steady_clock::now();
    XmltvReader reader(static_cast<int64_t>(std::time(nullptr)));
    char chunk[16384];
    size_t bytes = 0, most_buffered = 0;
    while (size_t n = std::fread(chunk, 1, sizeof chunk, in)) {
        bytes += n;
        feed_xmltv_chunk(reader, std::string_view(chunk, n));
        most_buffered = std::max(most_buffered, reader.buffered());
    }
    std::fclose(in);
    parse_xmltv(reader);
    auto programmes = reader.take_programmes();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    size_t kept = 0;
    for (const auto& [channel, list] : programmes) kept += list.size();
    std::printf("xmltv programmes=%zu channels=%zu bytes=%zu most_buffered=%zu seconds=%.4f\n", kept,
                programmes.size(), bytes, most_buffered, seconds);
    return 0;
}
