// The entry scan of a saved catalogue's text and the adult test it applies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iptv/catalog_scan.h"

namespace brivanta::iptv {
namespace {

TEST(CatalogScan, AdultWords) {
    for (const char* yes : {"XXX Movies", "Adult Swim", "+18 Films", "after 21+", "hot-porn", "EROTIK 2", "Sexy\xC3\xA9xxx"})
        EXPECT_TRUE(is_adult_category(yes)) << yes;
    for (const char* no : {"", "Adults", "Pornography", "Family", "18 Again"})
        EXPECT_FALSE(is_adult_category(no)) << no;
}

// Words are matched after Unicode lower-casing: a capital whose lower-case form is an ASCII
// letter completes a word, while other non-ASCII letters still separate words.
TEST(CatalogScan, AdultWordsAfterUnicodeLowerCasing) {
    struct Case {
        const char* text;
        bool adult;
    };
    const Case cases[] = {
        {"EROTI\xE2\x84\xAA", true},                    // the Kelvin sign lower-cases to "k"
        {"HENTA\xC4\xB0 Films", true},                   // capital I with dot: "i" and a combining dot
        {"\xEF\xBC\xB8\xEF\xBC\xB8\xEF\xBC\xB8", false},  // full-width XXX stays full-width
        {"\xC3\x80" "DULT", false},                      // the accented letter separates: "dult"
        {"PORN\xC3\x93", true},                          // "porn", then a separating letter
    };
    for (const auto& c : cases) EXPECT_EQ(is_adult_category(c.text), c.adult) << c.text;
}

TEST(CatalogScan, SpansReadBackAsTheSameEntries) {
    // A first entry without a brace before it, one whose name holds a brace and a key, and one
    // nested inside another entry's object.
    std::string text =
        R"("category":" Top ","name":"n0"},{"id":7,"name":"a{\"category\":\"x\"}","tmdb":"12","category":"A"},)"
        R"({"id":8,"name":"b","category":"B","more":{"category":"C"}})";
    std::vector<std::pair<ScannedEntry, EntrySpan>> seen;
    scan_catalog_entries(text, false, [&](ScannedEntry&& e, const EntrySpan& span) {
        seen.emplace_back(std::move(e), span);
        return true;
    });
    ASSERT_EQ(seen.size(), 4u);
    std::vector<std::string> categories;
    for (const auto& [e, span] : seen) {
        categories.push_back(e.category);
        std::string_view bytes = std::string_view(text).substr(span.start, span.value_end + 1 - span.start);
        auto again = read_catalog_entry(bytes, span.key_at - span.start, span.start == 0, e.category);
        ASSERT_TRUE(again) << e.category;
        EXPECT_EQ(again->name, e.name);
        EXPECT_EQ(again->tmdb, e.tmdb);
        EXPECT_EQ(again->id, e.id);
        // Bytes of another category, or cut short, are no such entry.
        EXPECT_FALSE(read_catalog_entry(bytes, span.key_at - span.start, span.start == 0, "Other"));
        EXPECT_FALSE(read_catalog_entry(bytes.substr(0, bytes.size() - 1), span.key_at - span.start, span.start == 0,
                                        e.category));
    }
    EXPECT_EQ(categories, (std::vector<std::string>{"Top", "A", "B", "C"}));
    EXPECT_EQ(seen[1].first.name, "a{\"category\":\"x\"}");
    EXPECT_EQ(seen[3].first.name, "");  // the nested object has no name of its own
}

}  // namespace
}  // namespace brivanta::iptv
