// The fixed orders of playlist rows, media-source candidates and catalogue names.
#include "iptv/orderings.h"
#include "iptv/unicode_text.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace brivanta::iptv {
namespace {

// The sort is stable, so entries that compare equal keep the order they were passed in. The
// expected lists below depend on this wherever two entries tie.
template <typename T, typename Less>
std::vector<T> sorted(std::vector<T> list, Less less) {
    std::stable_sort(list.begin(), list.end(), less);
    return list;
}

TEST(Orderings, PlaylistRows) {
    auto row = [](std::string name, bool primary, bool media, int64_t id = 1) {
        PlaylistRow r;
        r.id = id;
        r.name = std::move(name);
        r.is_primary_live_tv = primary;
        r.enabled_as_media_source = media;
        return r;
    };
    auto names = [](const std::vector<PlaylistRow>& rows) {
        std::string out;
        for (const auto& r : rows) out += r.name + "(" + std::to_string(r.id) + ") ";
        return out;
    };
    // The flags outrank the name: zeta leads as the primary row and alpha follows as a media
    // source. The rest go by folded name, so Alpha falls between aardvark and beta. An ascending
    // signed id order would put beta(-1) before beta(1).
    EXPECT_EQ(names(sorted(std::vector<PlaylistRow>{row("aardvark", false, false), row("alpha", false, true),
                                                    row("zeta", true, false), row("beta", false, false),
                                                    row("Alpha", false, false), row("beta", false, false, -1)},
                           compare_playlist_rows)),
              "zeta(1) alpha(1) aardvark(1) Alpha(1) beta(1) beta(-1) ");
    // Only A-Z fold: the capital umlaut's bytes sort first here.
    EXPECT_TRUE(compare_playlist_rows(row("Ärger", false, false), row("äpfel", false, false)));
    // Here both first letters fold to ä, so the second letters decide: p comes before r.
    EXPECT_TRUE(catalog_name_before("äpfel", "Ärger"));
}

TEST(Orderings, MediaSourceCandidates) {
    std::vector<iptv::PlaylistRecord> records = {
        {{"xcapi_id", 3}}, {{"xcapi_id", 5}, {"is_primary_live_tv", "yes"}}, {{"xcapi_id", 7}},
        {{"xcapi_id", 9}, {"isPrimaryLiveTv", true}}};
    // The id passed in, 7, comes first, then 5, whose "yes" counts as true. Record 9 gains nothing
    // from its isPrimaryLiveTv key and stays behind 3, as in the input.
    EXPECT_EQ(sorted(std::vector<int64_t>{3, 5, 7, 9}, PrimaryLiveTvFirst(7, records)),
              (std::vector<int64_t>{7, 5, 3, 9}));

    auto local = [](std::string name, bool primary) {
        LocalPlaylistRow r;
        r.name = std::move(name);
        r.is_primary_live_tv = primary;
        return r;
    };
    // Local rows put the primary one last, while B and C keep their input order.
    auto rows = sorted(std::vector<LocalPlaylistRow>{local("A", true), local("B", false), local("C", false)},
                       local_media_source_before);
    EXPECT_EQ(rows[0].name + rows[1].name + rows[2].name, "BCA");
}

TEST(Orderings, CatalogueNames) {
    // "apple" and "Apple" tie once folded, so input order holds; a tie-break on bytes would put
    // the capital first.
    EXPECT_EQ(sorted(std::vector<std::string>{"apple", "Banana", "Apple", ""}, catalog_name_before),
              (std::vector<std::string>{"", "apple", "Apple", "Banana"}));
    // The full lower-case forms: a final sigma at a word's end, the dotted capital I.
    EXPECT_EQ(unicode_lower("ΟΔΟΣ ΣΟΦΙΑ"), "οδος σοφια");
    EXPECT_EQ(unicode_lower("İSTANBUL Ünïcode"), "i\u0307stanbul ünïcode");
    // An invalid byte becomes one replacement character, and the text around it is kept.
    EXPECT_EQ(unicode_lower("bad \xff byte"), "bad \uFFFD byte");
}

}  // namespace
}  // namespace brivanta::iptv
