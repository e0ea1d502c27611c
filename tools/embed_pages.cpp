// embed_pages: turns the page bundle into C++ source compiled into the program.
//
//   embed_pages <dist folder> <window icon png> <output .cpp>
//
// Every regular file under the dist folder becomes one entry of the page-file table, keyed
// by its path inside the folder ("/index.html", "/assets/index-….js"), brotli-compressed at
// quality 11 with the largest standard window. Brotli stores data it cannot shrink in its
// uncompressed form, so every entry is a brotli stream and the reader never needs a second
// format. The window icon is embedded as it is (the setup hook decodes the PNG itself).
//
// The output is deterministic (entries sorted by key, no paths or times of the build
// machine), and the file is only rewritten when its text changes, so an unchanged bundle
// does not recompile the table. Bytes are written as string literals with octal escapes,
// which compilers read far faster than numeric arrays of the same size.
#include <brotli/encode.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Entry {
    std::string key;  // "/path/inside"
    fs::path source;
    std::size_t original_size = 0;
    std::string compressed;
    bool failed = false;
};

std::optional<std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

std::optional<std::string> brotli_compress(std::string_view input) {
    std::size_t out_size = BrotliEncoderMaxCompressedSize(input.size());
    if (out_size == 0) return std::nullopt;  // input too large for one brotli stream
    std::string out(out_size, '\0');
    // The standard window maximum (16 MiB) already spans any page file; brotli's
    // "large window" extension would produce streams ordinary decoders refuse.
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_MAX_WINDOW_BITS, BROTLI_MODE_GENERIC,
                               input.size(), reinterpret_cast<const uint8_t*>(input.data()),
                               &out_size, reinterpret_cast<uint8_t*>(out.data()))) {
        return std::nullopt;
    }
    out.resize(out_size);
    return out;
}

// Appends `bytes` as adjacent string literals, one line per ~120 source characters.
// Non-printable bytes use exactly three octal digits, so a following digit can never be
// read as part of the escape; '?' is escaped so no trigraph-like sequence appears.
void append_literal(std::string& out, std::string_view bytes, std::string_view indent) {
    if (bytes.empty()) {
        out += indent;
        out += "\"\"";
        return;
    }
    constexpr std::size_t kLineWidth = 120;
    std::size_t line_start = out.size();
    out += indent;
    out += '"';
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '"' || c == '\\' || c == '?') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            out += '\\';
            out += static_cast<char>('0' + ((c >> 6) & 7));
            out += static_cast<char>('0' + ((c >> 3) & 7));
            out += static_cast<char>('0' + (c & 7));
        }
        if (out.size() - line_start >= kLineWidth && i + 1 < bytes.size()) {
            out += "\"\n";
            line_start = out.size();
            out += indent;
            out += '"';
        }
    }
    out += '"';
}

std::string key_literal(std::string_view key) {
    std::string out;
    append_literal(out, key, "");
    return out;
}

// Collects the regular files under `dist`, keyed and sorted by their path inside it.
bool collect(const fs::path& dist, std::vector<Entry>& entries) {
    std::error_code ec;
    fs::recursive_directory_iterator it(dist, ec), end;
    if (ec) {
        std::fprintf(stderr, "embed_pages: cannot read the page folder %s: %s\n",
                     dist.c_str(), ec.message().c_str());
        return false;
    }
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        if (!it->is_regular_file(ec) || ec) {
            ec.clear();
            continue;
        }
        Entry entry;
        entry.key = "/" + it->path().lexically_relative(dist).generic_string();
        entry.source = it->path();
        entries.push_back(std::move(entry));
    }
    if (ec) {
        std::fprintf(stderr, "embed_pages: error while walking %s: %s\n", dist.c_str(),
                     ec.message().c_str());
        return false;
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.key < b.key; });
    return true;
}

// Compresses all entries on a few threads; quality 11 is slow and files are independent.
void compress_all(std::vector<Entry>& entries) {
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < entries.size(); i = next++) {
            Entry& entry = entries[i];
            auto bytes = read_file(entry.source);
            if (!bytes) {
                entry.failed = true;
                continue;
            }
            entry.original_size = bytes->size();
            auto compressed = brotli_compress(*bytes);
            if (!compressed) {
                entry.failed = true;
                continue;
            }
            entry.compressed = std::move(*compressed);
        }
    };
    unsigned workers = std::max(1u, std::min(std::thread::hardware_concurrency(), 16u));
    workers = static_cast<unsigned>(std::min<std::size_t>(workers, entries.size()));
    std::vector<std::thread> threads;
    for (unsigned i = 1; i < workers; ++i) threads.emplace_back(work);
    work();
    for (auto& t : threads) t.join();
}

std::string generate(const std::vector<Entry>& entries, std::string_view icon) {
    std::string out;
    out.reserve(4096 + icon.size() * 3);
    out +=
        "// Generated by tools/embed_pages from the page bundle. Do not edit.\n"
        "#include \"shell/page_files.h\"\n"
        "\n"
        "#pragma GCC diagnostic ignored \"-Woverlength-strings\"\n"
        "\n"
        "namespace brivanta::shell {\n"
        "namespace {\n\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        out += "// " + std::to_string(i) + ": " + key_literal(entries[i].key) + "\n";
        out += "const unsigned char kFile" + std::to_string(i) + "[] =\n";
        append_literal(out, entries[i].compressed, "    ");
        out += ";\n\n";
    }
    out += "}  // namespace\n\n";
    out += "const PageFile kPageFiles[] = {\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        out += "    {" + key_literal(entries[i].key) + ", kFile" + std::to_string(i) + ", " +
               std::to_string(entries[i].compressed.size()) + ", " +
               std::to_string(entries[i].original_size) + "},\n";
    }
    out += "};\n";
    out += "const std::size_t kPageFileCount = " + std::to_string(entries.size()) + ";\n\n";
    out += "const unsigned char kWindowIconPng[] =\n";
    append_literal(out, icon, "    ");
    out += ";\n";
    out += "const std::size_t kWindowIconPngSize = " + std::to_string(icon.size()) + ";\n\n";
    out += "}  // namespace brivanta::shell\n";
    return out;
}

// Replaces `path` with `text` unless it already holds exactly that text. The new text is
// written beside it and renamed over it, so an interrupted run leaves no half-written file.
bool write_if_changed(const fs::path& path, const std::string& text) {
    if (auto existing = read_file(path); existing && *existing == text) return true;
    std::error_code ec;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    fs::path tmp = path;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.close();
        if (!out) {
            std::fprintf(stderr, "embed_pages: cannot write %s\n", tmp.c_str());
            fs::remove(tmp, ec);
            return false;
        }
    }
    fs::rename(tmp, path, ec);
    if (ec) {
        std::fprintf(stderr, "embed_pages: cannot replace %s: %s\n", path.c_str(),
                     ec.message().c_str());
        fs::remove(tmp, ec);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: embed_pages <dist folder> <window icon png> <output .cpp>\n");
        return 2;
    }
    const fs::path dist = argv[1];
    const fs::path icon_path = argv[2];
    const fs::path output = argv[3];

    std::error_code ec;
    if (!fs::is_directory(dist, ec)) {
        std::fprintf(stderr, "embed_pages: the page folder %s does not exist (build the page first)\n",
                     dist.c_str());
        return 1;
    }
    if (!fs::is_regular_file(dist / "index.html", ec)) {
        std::fprintf(stderr, "embed_pages: the page folder %s has no index.html\n", dist.c_str());
        return 1;
    }
    auto icon = read_file(icon_path);
    if (!icon || icon->empty()) {
        std::fprintf(stderr, "embed_pages: cannot read the window icon %s\n", icon_path.c_str());
        return 1;
    }

    std::vector<Entry> entries;
    if (!collect(dist, entries)) return 1;
    compress_all(entries);
    for (const Entry& entry : entries) {
        if (entry.failed) {
            std::fprintf(stderr, "embed_pages: cannot read or compress %s\n",
                         entry.source.c_str());
            return 1;
        }
    }

    if (!write_if_changed(output, generate(entries, *icon))) return 1;
    return 0;
}
