// The index saved beside a catalogue: it answers only for the catalogue it was built from,
// refuses damaged bytes, and a save writes it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/files.h"
#include "iptv/cache.h"
#include "iptv/catalog.h"
#include "iptv/catalog_index.h"
#include "support/test_support.h"

namespace brivanta::iptv {
namespace {

namespace fs = std::filesystem;

std::string sample_text() {
    std::string out = R"({"fetched_at":1,"kind":"movie","entries":[)";
    for (int i = 0; i < 30; ++i) {
        if (i) out += ',';
        out += R"({"id":)" + std::to_string(i) + R"(,"name":"t)" + std::to_string(29 - i) + R"(","ext":null,"tmdb":null,"category":")" +
               (i % 3 ? "Drama" : "Comedy") + R"(","url":null,"episodes":[],"links_ready":true})";
    }
    return out + R"(],"complete":true})";
}

// Flips one byte of a file in place.
void flip(const fs::path& path, uint64_t at) {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(static_cast<std::streamoff>(at));
    char c = 0;
    f.get(c);
    f.seekp(static_cast<std::streamoff>(at));
    f.put(static_cast<char>(c ^ 0x20));
}

class CatalogIndex : public ::testing::Test {
protected:
    testing::TempHome home;
    fs::path path = home.root() / "42_movie.json";
    fs::path index = catalog_index_path(path);
    std::string text = sample_text();

    void SetUp() override {
        ASSERT_TRUE(write_catalog_text(path, text));
    }
    bool answers() {
        return indexed_categories(path, false).has_value() &&
               indexed_page(path, "Drama", 0, 40, true, false).has_value();
    }
};

TEST_F(CatalogIndex, AnswersForItsOwnCatalogueOnly) {
    EXPECT_EQ(index.filename(), "42_movie.index");
    ASSERT_TRUE(answers());
    auto page = indexed_page(path, "Drama", 0, 3, true, false).value();
    ASSERT_EQ(page.entries.size(), 3u);
    EXPECT_EQ(page.entries[0].name, "t0");  // A to Z: t0, t1, t10, ...
    EXPECT_EQ(page.entries[1].name, "t1");
    EXPECT_TRUE(page.has_more);

    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"no index", [&] { fs::remove(index); }},
        {"the catalogue rewritten since", [&] { ASSERT_TRUE(write_file(path, text + " ")); }},
        {"the catalogue touched since, same size",
         [&] { fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(5)); }},
        {"an index cut short", [&] { fs::resize_file(index, fs::file_size(index) - 7); }},
        {"a changed header byte", [&] { flip(index, 9); }},
        {"a changed category record", [&] { flip(index, 88 + 20); }},
        {"a changed entry position", [&] { flip(index, fs::file_size(index) - 200); }},
        {"an index of another catalogue", [&] {
             fs::path other = home.root() / "7_movie.json";
             ASSERT_TRUE(write_catalog_text(other, text));
             fs::rename(catalog_index_path(other), index);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(write_catalog_text(path, text));
        ASSERT_TRUE(answers());
        c.change();
        EXPECT_FALSE(answers());
    }
}

TEST_F(CatalogIndex, RecordsWhatTheReaderMakesOfTheText) {
    auto kind_of = [&](std::string kind) {
        std::string out = text;
        out.replace(out.find("\"movie\""), 7, "\"" + kind + "\"");
        return out;
    };
    std::string damaged = text;
    damaged.replace(damaged.find("{\"id\":3,"), 8, "{\"id\":\"3\",");
    struct Case {
        const char* what;
        std::string text;
        std::optional<bool> movie, series, other;
    };
    const Case cases[] = {
        {"a movie catalogue", text, true, false, false},
        {"a series catalogue", kind_of("series"), false, true, false},
        {"a catalogue of a third kind", kind_of("other"), false, false, std::nullopt},
        {"an entry the reader refuses", damaged, false, false, false},
        {"a cut text", text.substr(0, text.size() - 9), false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(write_catalog_text(path, c.text));
        EXPECT_EQ(indexed_kind_is(path, "movie"), c.movie);
        EXPECT_EQ(indexed_kind_is(path, "series"), c.series);
        EXPECT_EQ(indexed_kind_is(path, "other"), c.other);
        // The screens still answer from it.
        EXPECT_TRUE(answers());
    }
    // The catalogue changed since: the index tells nothing.
    ASSERT_TRUE(write_file(path, text + " "));
    EXPECT_EQ(indexed_kind_is(path, "movie"), std::nullopt);
}

TEST_F(CatalogIndex, TextThatIsNotUtf8GetsNone) {
    std::string bad = text;
    bad[bad.find("t1")] = '\xff';
    ASSERT_TRUE(write_catalog_text(path, bad));
    EXPECT_FALSE(fs::exists(index));
}

// The catalogue is replaced by another of the same size after its text was read and before
// the index of that text is written: the index must not pass for the new file.
TEST_F(CatalogIndex, DescribesTheTextItWasBuiltFrom) {
    std::optional<FileVersion> version;
    std::string read = read_file(path, version).value();
    ASSERT_TRUE(version);
    std::string other = read;
    other.replace(other.find("\"movie\""), 7, "\"mov1e\"");
    for (size_t at; (at = other.find("Drama")) != std::string::npos;) other.replace(at, 5, "Opera");
    ASSERT_EQ(other.size(), read.size());
    ASSERT_TRUE(write_cache_file(path, other));
    ASSERT_TRUE(index_catalog(path, read, *version));
    EXPECT_EQ(indexed_kind_is(path, "movie"), std::nullopt);
    EXPECT_FALSE(indexed_categories(path, false));
    EXPECT_FALSE(answers());

    // Read again, the index is of the new text.
    read = read_file(path, version).value();
    ASSERT_TRUE(version);
    ASSERT_TRUE(index_catalog(path, read, *version));
    EXPECT_EQ(indexed_kind_is(path, "movie"), false);
    EXPECT_EQ(indexed_page(path, "Opera", 0, 40, false, false).value().entries.size(), 20u);
}

// The listing's check answers from a current index without writing it again, and rebuilds
// one of an older layout.
TEST_F(CatalogIndex, AnUnchangedCatalogueKeepsItsIndex) {
    CatalogEntry e;
    e.id = 5;
    e.name = "Five";
    ASSERT_TRUE(save_catalog(9, "movie", {e}));
    fs::path saved = catalog_cache_path(9, "movie").value();
    auto written = [&] {
        struct stat st {};
        EXPECT_EQ(::stat(catalog_index_path(saved).c_str(), &st), 0);
        return std::pair{st.st_ino, int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec};
    };
    auto first = written();
    EXPECT_TRUE(has_saved_catalog(9, "movie"));
    EXPECT_EQ(written(), first);

    {
        std::fstream f(catalog_index_path(saved), std::ios::in | std::ios::out | std::ios::binary);
        f.write("BRVCIX02", 8);  // the magic of the layout before the device was recorded
    }
    EXPECT_EQ(indexed_kind_is(saved, "movie"), std::nullopt);
    EXPECT_TRUE(has_saved_catalog(9, "movie"));
    EXPECT_NE(written(), first);
    EXPECT_EQ(indexed_kind_is(saved, "movie"), true);
}

TEST_F(CatalogIndex, EverySaveWritesIt) {
    CatalogEntry e;
    e.id = 5;
    e.name = "Five";
    e.category = "Docs";
    ASSERT_TRUE(save_catalog(9, "series", {e}));
    fs::path saved = catalog_cache_path(9, "series").value();
    auto categories = indexed_categories(saved, true);
    ASSERT_TRUE(categories);
    ASSERT_EQ(categories->size(), 1u);
    EXPECT_EQ((*categories)[0].name, "Docs");
    EXPECT_EQ((*categories)[0].count, 1u);
}

}  // namespace
}  // namespace brivanta::iptv
