/*
 * Checks how a request path becomes a page file: the path is resolved to a key in a sorted table,
 * the brotli entry is unpacked and compared with its recorded size, and HTML answers also get a
 * security policy. The first group of tests runs on small tables built here, so that missing,
 * damaged and odd entries can be produced at will. The second group reads the table generated into
 * the program and compares it with the source tree and with the imports found in its own scripts.
 */
#include "shell/page_files.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace brivanta::shell {
namespace {

// BrotliEncoderCompress takes the buffer's capacity in size and leaves the number of bytes written
// there. Without the resize the unused zeros would stay behind the stream, and bytes after the
// stream make an entry invalid.
std::string brotli(const std::string& input) {
    size_t size = BrotliEncoderMaxCompressedSize(input.size());
    std::string out(size, '\0');
    EXPECT_TRUE(BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_MAX_WINDOW_BITS,
                                      BROTLI_MODE_GENERIC, input.size(),
                                      reinterpret_cast<const uint8_t*>(input.data()), &size,
                                      reinterpret_cast<uint8_t*>(out.data())));
    out.resize(size);
    return out;
}

// The fixed seed gives the same bytes on every run, so a failure can be repeated.
std::string random_bytes(size_t n) {
    std::mt19937 gen(20240611);
    std::string out(n, '\0');
    for (char& c : out) c = static_cast<char>(gen() & 0xff);
    return out;
}

// A page-file table built the way the generator builds one: brotli entries sorted by key.
class FixtureTable {
public:
    // Compresses everything first and takes pointers only in the second loop. A growing vector
    // moves its strings, and a short string holds its bytes inside itself, so a pointer taken in
    // the first loop could go stale. Both loops walk the same sorted map, which is why index i
    // matches each key.
    explicit FixtureTable(std::map<std::string, std::string> files) : files_(std::move(files)) {
        for (const auto& [key, content] : files_) compressed_.push_back(brotli(content));
        size_t i = 0;
        for (const auto& [key, content] : files_) {
            const std::string& stored = compressed_[i++];
            entries_.push_back({key, reinterpret_cast<const unsigned char*>(stored.data()),
                                stored.size(), content.size()});
        }
    }
    std::span<const PageFile> table() const { return entries_; }
    const std::string& content(const std::string& key) const { return files_.at(key); }
    // Dereferences the lookup result directly, so the key has to be one the fixture was built
    // with.
    const PageFile& entry(const std::string& key) const { return *find_page_file(table(), key); }

private:
    std::map<std::string, std::string> files_;  // sorted by key, as std::string_view compares
    // Owns the bytes that entries_ points into, so it must not change once the constructor is
    // done.
    std::vector<std::string> compressed_;
    std::vector<PageFile> entries_;
};

const std::string kIndexHtml =
    "<!doctype html><html lang=\"en\"><head><script type=\"module\" "
    "src=\"/assets/app.js\"></script></head><body><div id=\"root\"></div></body></html>";

// Shared by the tests and built once, since compressing the large random entry at the highest
// quality takes time. The two logo files differ only in case, which shows that lookups are
// case-sensitive.
const FixtureTable& fixture() {
    static const FixtureTable table({
        {"/index.html", kIndexHtml},
        {"/assets/app.js", "console.log('app');"},
        {"/assets/app.css", "body{margin:0}"},
        {"/dir/index.html", "<p>dir</p>"},
        {"/img/Logo.png", "upper-case logo"},
        {"/img/logo.png", "lower-case logo"},
        {"/blob.png", random_bytes(200000)},
        {"/empty.txt", ""},
    });
    return table;
}

TEST(PageFiles, RequestPathsResolveToTableKeys) {
    struct Case {
        const char* path;
        const char* key;
        const char* type;
    };
    // The query and fragment are cut off and a missing leading slash is added. A path that is no
    // key is then tried as a directory, and whatever is still unmatched gets the root document:
    // "/dir?q=1" becomes "/dir" and then "/dir/index.html", while "/assets" has no index of its
    // own and ends at "/index.html".
    const Case cases[] = {
        {"", "/index.html", "text/html"},
        {"/", "/index.html", "text/html"},
        {"/?from=start#/home", "/index.html", "text/html"},
        {"index.html", "/index.html", "text/html"},
        {"/assets/app.js", "/assets/app.js", "text/javascript"},
        {"/assets/app.js?v=2#x", "/assets/app.js", "text/javascript"},
        {"/assets/app.css", "/assets/app.css", "text/css"},
        {"/dir", "/dir/index.html", "text/html"},
        {"/dir/", "/dir/index.html", "text/html"},
        {"/dir?q=1", "/dir/index.html", "text/html"},
        {"/img/Logo.png", "/img/Logo.png", "image/png"},
        {"/img/logo.png", "/img/logo.png", "image/png"},
        {"/img/LOGO.png", "/index.html", "text/html"},
        {"/Assets/app.js", "/index.html", "text/html"},
        {"/icon/missing.png", "/index.html", "text/html"},
        {"/assets", "/index.html", "text/html"},
        {"/empty.txt", "/empty.txt", "text/plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto answer = answer_page_request(fixture().table(), c.path, "");
        ASSERT_TRUE(answer.ok()) << answer.error();
        EXPECT_EQ(answer->resolved_key, c.key);
        // The type follows the resolved key and not the request, so "/icon/missing.png" is
        // answered as text/html.
        EXPECT_EQ(answer->content_type, c.type);
        EXPECT_EQ(answer->body, fixture().content(c.key));
    }
}

TEST(PageFiles, ContentTypeFollowsTheLastSegmentsExtension) {
    struct Case {
        const char* key;
        const char* type;
    };
    // Only the part after the last dot of the last segment counts, in either case. "/a.js.map"
    // goes by "map", "/a.png.orig" is unknown despite its "png", and the dot in "/v1.2/LICENSE"
    // belongs to a directory, so that file has no extension.
    const Case cases[] = {
        {"/a.mjs", "text/javascript"},    {"/a.svg", "image/svg+xml"},
        {"/a.gif", "image/gif"},          {"/a.JPG", "image/jpeg"},
        {"/a.jpeg", "image/jpeg"},        {"/a.webp", "image/webp"},
        {"/favicon.ico", "image/x-icon"}, {"/a.json", "application/json"},
        {"/a.js.map", "application/json"}, {"/icon/logo_square.xml", "application/xml"},
        {"/f.woff", "font/woff"},         {"/f.woff2", "font/woff2"},
        {"/m.wasm", "application/wasm"},  {"/a.htm", "text/html"},
        {"/a.bin", "application/octet-stream"},
        {"/LICENSE", "application/octet-stream"},
        {"/v1.2/LICENSE", "application/octet-stream"},
        {"/a.png.orig", "application/octet-stream"},
    };
    for (const Case& c : cases) EXPECT_EQ(content_type_for(c.key), c.type) << c.key;
}

TEST(PageFiles, ScriptHashSourceIsQuotedBase64Sha256) {
    EXPECT_EQ(script_hash_source("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
    EXPECT_EQ(script_hash_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
    // A SHA-256 digest is 32 bytes, which is 44 characters in base64; "sha256-" adds 7 and the two
    // quotes 2, giving 53.
    EXPECT_EQ(script_hash_source("abc").size(), 53u);
}

TEST(PageFiles, HtmlCarriesThePolicyWithTheScriptHashAndNothingElseChanged) {
    const std::string hash = script_hash_source("abc");
    // Compared as a whole string, so any change to a directive, its order or its spacing has to be
    // repeated here.
    const std::string expected =
        "default-src 'self'; script-src 'self' "
        "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='; style-src 'self' "
        "'unsafe-inline'; img-src 'self' data: blob: https: http: http://asset.localhost "
        "https://asset.localhost; font-src 'self' data:; connect-src 'self' ipc: "
        "http://ipc.localhost https://ipc.localhost; media-src 'self' blob: data: https: http:; "
        "object-src 'none'; base-uri 'self'; frame-src 'none'; form-action 'self'";

    // "/missing.png" belongs here because it falls back to the root document: the policy depends
    // on the HTML that is sent, not on the name that was asked for.
    for (const char* path : {"/", "/dir", "/missing.png"}) {
        auto answer = answer_page_request(fixture().table(), path, hash);
        ASSERT_TRUE(answer.ok()) << answer.error();
        ASSERT_TRUE(answer->content_security_policy.has_value()) << path;
        EXPECT_EQ(*answer->content_security_policy, expected) << path;
    }
    for (const char* path : {"/assets/app.js", "/assets/app.css", "/img/logo.png"}) {
        // The hash is passed here as well, so the missing policy is due to the file's type.
        auto answer = answer_page_request(fixture().table(), path, hash);
        ASSERT_TRUE(answer.ok()) << answer.error();
        EXPECT_FALSE(answer->content_security_policy.has_value()) << path;
    }
}

TEST(PageFiles, ASourceThatWouldAddDirectivesIsRefused) {
    // The source is pasted into the policy text, where a semicolon ends a directive, a space
    // starts another source and a comma starts another policy. Each row contains at least one of
    // these.
    for (const char* source : {"'self'; script-src *", "'a' 'b'", "x,y"}) {
        EXPECT_FALSE(page_security_policy(source).ok()) << source;
        EXPECT_FALSE(answer_page_request(fixture().table(), "/", source).ok()) << source;
    }
}

TEST(PageFiles, IncompressibleFileIsAnsweredByteForByte) {
    const PageFile& blob = fixture().entry("/blob.png");
    // Brotli cannot shrink random bytes, so this entry is in its uncompressed form.
    ASSERT_GE(blob.size, blob.original_size);

    auto answer = answer_page_request(fixture().table(), "/blob.png", "");
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(answer->resolved_key, "/blob.png");
    EXPECT_EQ(answer->content_type, "image/png");
    // A plain comparison inside EXPECT_TRUE keeps 200000 bytes of binary out of the failure
    // message.
    EXPECT_TRUE(answer->body == fixture().content("/blob.png"));
}

TEST(PageFiles, DamagedEntriesGiveAnErrorNotACrash) {
    const std::string good = brotli(kIndexHtml);
    const std::string garbage = random_bytes(512);
    std::string extra = good + "trailing";
    // Stores only a pointer to the bytes, so the string passed in has to outlive the entry; that
    // is why good, garbage and extra are named locals.
    auto entry = [](const std::string& bytes, size_t original) {
        return PageFile{"/index.html", reinterpret_cast<const unsigned char*>(bytes.data()),
                        bytes.size(), original};
    };
    // The recorded size is tried one byte too small and one too large, so it has to match exactly.
    // With SIZE_MAX the call still has to return an error, which means the recorded size cannot
    // simply be allocated.
    const std::pair<const char*, PageFile> cases[] = {
        {"not brotli", entry(garbage, 4096)},
        {"truncated stream", PageFile{"/index.html",
                                      reinterpret_cast<const unsigned char*>(good.data()),
                                      good.size() / 2, kIndexHtml.size()}},
        {"longer than recorded", entry(good, kIndexHtml.size() - 1)},
        {"shorter than recorded", entry(good, kIndexHtml.size() + 1)},
        {"bytes after the stream", entry(extra, kIndexHtml.size())},
        {"absurd recorded size", entry(good, SIZE_MAX)},
        {"no bytes", PageFile{"/index.html", nullptr, 0, 0}},
    };
    for (const auto& [name, file] : cases) {
        SCOPED_TRACE(name);
        // The single entry is the root document, so the request for "/" is certain to reach it.
        const PageFile table[] = {file};
        auto answer = answer_page_request(table, "/", "");
        EXPECT_FALSE(answer.ok());
    }
    // The same stream with its true size succeeds, which shows that the failures above come from
    // the damage and not from the way the entries are built.
    const PageFile sound[] = {entry(good, kIndexHtml.size())};
    auto answer = answer_page_request(sound, "/", "");
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(answer->body, kIndexHtml);
}

TEST(PageFiles, TableWithoutRootDocumentFailsOnFallback) {
    const std::string stored = brotli("x");
    const PageFile table[] = {
        {"/a.txt", reinterpret_cast<const unsigned char*>(stored.data()), stored.size(), 1}};
    // A direct hit does not need the root document; only the fallback for the unknown "/b.txt"
    // does.
    EXPECT_TRUE(answer_page_request(table, "/a.txt", "").ok());
    EXPECT_FALSE(answer_page_request(table, "/b.txt", "").ok());
}

// Binary mode keeps line endings untouched. A file that cannot be opened gives an empty string, so
// the caller has to check for that before comparing.
std::string read_source_file(const std::string& relative) {
    std::ifstream in(std::string(BRIVANTA_SOURCE_DIR) + "/" + relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(GeneratedPageFiles, TableIsSortedAndHasTheRootDocument) {
    auto table = page_files();
    ASSERT_FALSE(table.empty());
    // The lookup is a binary search: keys must be strictly increasing.
    auto out_of_order = std::adjacent_find(table.begin(), table.end(),
                                           [](const PageFile& a, const PageFile& b) {
                                               // Negating "less than" also reports two equal keys,
                                               // not just a wrong order.
                                               return !(a.key < b.key);
                                           });
    // The streamed key is evaluated only when the check fails, so end() is not dereferenced on
    // success.
    EXPECT_EQ(out_of_order, table.end()) << "at " << out_of_order->key;
    EXPECT_NE(find_page_file(table, "/index.html"), nullptr);
    // substr gives an empty string for an empty key, so such a key fails the check instead of
    // being read out of range.
    for (const PageFile& file : table) EXPECT_EQ(file.key.substr(0, 1), "/") << file.key;
}

TEST(GeneratedPageFiles, AppIconFileAndWindowIconAreTheSourceBytes) {
    const std::string png = read_source_file("ui/public/branch/Icon_app.png");
    ASSERT_FALSE(png.empty());

    auto answer = answer_page_request("/branch/Icon_app.png", script_hash_source("x"));
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(answer->resolved_key, "/branch/Icon_app.png");
    EXPECT_EQ(answer->content_type, "image/png");
    EXPECT_FALSE(answer->content_security_policy.has_value());
    EXPECT_TRUE(answer->body == png);

    auto icon = window_icon_png();
    // The window icon is held to the same source bytes as the page's file, so the two cannot drift
    // apart.
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(icon.data()), icon.size()) == png);
}

// The script files a script names, from its static imports ("from" or bare "import") or from
// its dynamic ones (import(`./x.js`)).
std::set<std::string> imported(const std::string& script, bool dynamic) {
    // A quote has to follow the keyword, apart from spaces, so import"./a.js" matches here and
    // import("./a.js") does not. The "./" limits both patterns to scripts in the same directory.
    static const std::regex static_import(R"re((?:from|import)\s*"\./([A-Za-z0-9_.-]+\.js)")re");
    static const std::regex dynamic_import(R"re(import\(\s*[`"']\./([A-Za-z0-9_.-]+\.js)[`"']\s*\))re");
    std::set<std::string> out;
    const std::regex& r = dynamic ? dynamic_import : static_import;
    for (auto it = std::sregex_iterator(script.begin(), script.end(), r); it != std::sregex_iterator(); ++it)
        out.insert((*it)[1].str());
    return out;
}

TEST(GeneratedPageFiles, AreasLoadOnFirstUseFromTheTable) {
    auto index = answer_page_request("/", script_hash_source("x"));
    ASSERT_TRUE(index.ok()) << index.error();
    std::smatch entry_src;
    // Takes the first script the root document loads; its name is captured here because it is not
    // fixed in the test.
    ASSERT_TRUE(std::regex_search(index->body, entry_src, std::regex(R"re(src="/assets/([A-Za-z0-9_.-]+\.js)")re")));
    // Success alone proves nothing, because a script missing from the table is answered with the
    // root document. The resolved key has to be the one asked for.
    auto script = [](const std::string& name) {
        auto answer = answer_page_request("/assets/" + name, "");
        EXPECT_TRUE(answer.ok() && answer->resolved_key == "/assets/" + name) << name << " is not in the table";
        return answer.ok() ? answer->body : std::string();
    };
    const std::string entry = entry_src[1].str();
    auto areas = imported(script(entry), true);
    EXPECT_GE(areas.size(), 8u) << "each area of screens is its own file";
    // What the first script loads before anything is drawn: it and its static imports.
    std::set<std::string> eager{entry}, open{entry};
    // Follows static imports until no new file turns up. A name joins the open set only when it is
    // new to eager, so a file imported twice is read once and a cycle of imports still ends.
    while (!open.empty()) {
        std::string name = *open.begin();
        open.erase(open.begin());
        for (const auto& dep : imported(script(name), false))
            if (eager.insert(dep).second) open.insert(dep);
    }
    for (const auto& area : areas) {
        // An area found in this set would be fetched before the first screen is drawn, so
        // importing it dynamically would save nothing.
        EXPECT_FALSE(eager.count(area)) << area << " loads with the first script";
        for (const auto& dep : imported(script(area), false)) script(dep);  // every file it needs is served
    }
}

}  // namespace
}  // namespace brivanta::shell
