// The native side of the contract with the page (tests/contract/page-commands.json): every
// command listed as native is registered, and each catalogue answer record, filled in full,
// writes every member the page reads of it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/commands.h"
#include "catalog/catalog_home.h"
#include "catalog/detail_record.h"
#include "catalog/discover.h"
#include "catalog/home.h"
#include "catalog/search.h"
#include "catalog/title_card.h"
#include "core/files.h"
#include "core/json.h"

namespace brivanta::catalog {
namespace {

// An unreadable file is recorded as a failure here, and an empty object is returned because a
// function with a return value cannot use the ASSERT macros.
json contract() {
    auto text = read_file(std::string(BRIVANTA_SOURCE_DIR) + "/tests/contract/page-commands.json");
    EXPECT_TRUE(text.ok()) << (text.ok() ? "" : text.error());
    return text.ok() ? json::parse(*text) : json::object();
}

// An absent key gives an empty set, so nothing is then demanded of the answer.
std::set<std::string> listed(const json& record, const char* key) {
    std::set<std::string> out;
    if (record.contains(key))
        for (const auto& m : record[key]) out.insert(m.get<std::string>());
    return out;
}

// Only the names at the top level are collected. Nested records such as cards or episodes need an
// entry of their own in the answers below.
std::set<std::string> written(const ordered_json& o) {
    std::set<std::string> out;
    for (const auto& [k, v] : o.items()) out.insert(k);
    return out;
}

// Members the page reads that the record does not write.
std::set<std::string> missing(const std::set<std::string>& wanted, const ordered_json& o) {
    std::set<std::string> have = written(o), out;
    for (const auto& m : wanted)
        if (!have.contains(m)) out.insert(m);
    return out;
}

// Optional members are left out of the JSON when they have no value, so every one the page reads
// needs a value here. A new member in the contract is reported as missing until this card sets it.
TitleCard full_card() {
    TitleCard c;
    c.id = "tmdb:tv:1";
    c.title = "T";
    c.poster = "p";
    c.backdrop = "b";
    c.year = 2020;
    c.type = "series";
    c.overview = "o";
    c.tmdb = "1";
    c.imdb = "tt1";
    c.progress = 40;
    c.season = 1;
    c.episode = 2;
    c.episode_progress = {{1, 2, 40}};
    c.rating_tmdb = 7.5;
    return c;
}

// The values are positional and have to follow the order of the members in EpisodeDto.
EpisodeDto full_episode() {
    return {1, "E", std::string("o"), std::string("s"), 40, std::string("2020-01-01")};
}

SeasonDto full_season() {
    SeasonDto s;
    s.season_number = 1;
    s.name = "Season 1";
    s.episode_count = 1;
    s.poster = "p";
    s.episodes = {full_episode()};
    return s;
}

DetailDto full_detail() {
    DetailDto d;
    d.id = "tmdb:tv:1";
    d.title = "T";
    d.poster = "p";
    d.logo = "l";
    d.backdrop = "b";
    d.year = 2020;
    d.type = "series";
    d.overview = "o";
    d.tmdb = "1";
    d.imdb = "tt1";
    d.genres = {"Drama"};
    d.rating_tmdb = 8.1;
    d.rating_imdb = "8.0";
    d.runtime_minutes = 50;
    d.status = "Ended";
    // One optional value may stay empty, because the members of a cast entry are not compared.
    d.casts = {{1, "A", std::string("C"), std::nullopt, std::string("p")}};
    d.seasons = {full_season()};
    d.trailers = {{"abcdefgh", "Trailer", "Trailer"}};
    d.in_watchlist = true;
    d.watchlist_id = "w";
    d.source = "tmdb";
    return d;
}

TEST(PageContract, EveryCommandListedAsNativeIsRegistered) {
    std::set<std::string> registered;
    for (const auto& c : app::command_table()) registered.insert(std::string(c.name));
    std::set<std::string> absent;
    // The contract is kept in a named constant because a loop over part of a temporary would,
    // before C++23, read it after its destruction. The name hides the listed function within this
    // test.
    const json listed = contract();
    // The check runs one way: a registered command that the contract does not list is accepted.
    for (const auto& name : listed["commands"]["native"])
        if (!registered.contains(name.get<std::string>())) absent.insert(name.get<std::string>());
    EXPECT_TRUE(absent.empty()) << "listed as native but not registered: " << json(absent).dump();
}

TEST(PageContract, CatalogueAnswersWriteEveryMemberThePageReads) {
    json records = contract()["records"];
    // A catalogue item is a full card with genre ids and genre names added, which is why it is
    // checked separately against catalogItemMembers.
    CatalogItem item{full_card(), {18}, {"Drama"}};
    CatalogPage page{"provider:x", "X", "series", "Popular", 1, true, 20u, {item}};
    // The optional genre, year and rating limits are set too, since an unset one might not be
    // written.
    DiscoverPage discover{"series", 1, 2, 40, "popularity.desc", 18, 2010, 2019, 7.0, {full_card()}};
    SearchResultDto search{"q", "all", 1, 2, 40, false, {full_card()}};
    HomeFeed feed{"1700000000", {{"provider:x", "X", {full_card()}}}, true, true, true};

    // Each name has to match a key under records in the contract file, and each answer goes
    // through the same to_json overloads that the other tests check.
    const std::pair<const char*, ordered_json> answers[] = {
        {"HomeFeed", to_json(feed)},
        {"CatalogRow", to_json(feed.rows[0])},
        {"TitleCard", to_json(full_card())},
        {"CatalogPage", to_json(page)},
        {"DiscoverPage", to_json(discover)},
        {"SearchPage", to_json(search)},
        {"TitleDetail", to_json(full_detail())},
        {"SeasonRecord", to_json(full_season())},
        {"SeasonEpisode", to_json(full_episode())},
    };
    for (const auto& [name, answer] : answers) {
        // This has to come before the lookup, because indexing a json that is not const inserts a
        // null entry for an unknown name.
        ASSERT_TRUE(records.contains(name)) << name;
        EXPECT_TRUE(missing(listed(records[name], "members"), answer).empty())
            << name << " does not write " << json(missing(listed(records[name], "members"), answer)).dump();
    }
    EXPECT_TRUE(missing(listed(records["TitleCard"], "catalogItemMembers"), to_json(item)).empty());
    // Every name above was found and no two are alike, so equal counts mean that both sides cover
    // the same records. A record added only to the contract file fails here.
    EXPECT_EQ(std::size(answers), records.size());
}

}  // namespace
}  // namespace brivanta::catalog
