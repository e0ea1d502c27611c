// The import and refresh rules as tables: modes and role bending, stage selection, server
// errors, failure sentences, cool-downs, budgets, and the background refresh's decisions.
#include <gtest/gtest.h>

#include "import/import_progress.h"
#include "import/import_rules.h"
#include "import/refresh_rules.h"

namespace brivanta::import {
namespace {

TEST(ImportRules, ModesAndRoles) {
    struct Case {
        const char* text;
        bool primary;
        const char* mode;  // after the role rule, or the error
    } cases[] = {
        {"", true, "manual_full"},          {"auto", false, "manual_media"},   {" full ", true, "manual_full"},
        {"LIGHT", true, "light"},           {"media", true, "manual_media"},   {"initial", false, "manual_media"},
        {"manual_full", false, "manual_media"}, {"scheduled_full", false, "scheduled_media"},
        {"scheduled_media", true, "scheduled_media"}, {"light", false, "Live refresh is only for Primary"},
        {"channels_only", false, "Live refresh is only for Primary"}, {" Fast", true, "Unknown import mode 'fast'"},
    };
    for (const Case& c : cases) {
        auto mode = parse_import_mode(c.text, c.primary);
        Result<std::string> bent = mode ? bend_import_mode(*mode, c.primary) : Result<std::string>(fail(mode.error()));
        EXPECT_EQ(bent ? *bent : bent.error(), c.mode) << c.text;
    }
    EXPECT_EQ(import_start_detail("light"), "Refreshing the programme guide…");
    EXPECT_EQ(import_start_detail("channels_only"), "Fetching live channels…");
    EXPECT_EQ(import_start_detail("scheduled_media"), "Starting catalog update (VOD & Series)…");
}

TEST(ImportRules, StagesOfEachMode) {
    struct Case {
        const char* mode;
        bool live, live_if_empty, catalogs, guide, success_mark;
    } cases[] = {
        {"initial", true, false, true, true, true},        {"manual_full", true, false, true, true, true},
        {"scheduled_full", true, false, true, true, true}, {"manual_media", false, false, true, false, true},
        {"scheduled_media", false, false, true, false, true}, {"light", false, true, false, true, false},
        {"channels_only", true, false, false, false, false},
    };
    for (const Case& c : cases) {
        ImportStages s = import_stages(c.mode);
        EXPECT_EQ(std::tie(s.live, s.live_if_empty, s.catalogs, s.guide, s.success_mark),
                  std::tie(c.live, c.live_if_empty, c.catalogs, c.guide, c.success_mark))
            << c.mode;
    }
}

TEST(ImportRules, ServerErrorsSentencesAndCooldowns) {
    struct Case {
        const char* text;
        bool server;
    } errors[] = {{"HTTP 503 Service Unavailable", true}, {"x HTTP 500: y", true}, {"HTTP 0599", true},
                  {"HTTP 5030", false},                   {"HTTP 404: no", false}, {"HTTP x 500", false},
                  {"HTTP 70000", false},                  {"HTTP 499 then HTTP 502", true}};
    for (const Case& c : errors) EXPECT_EQ(names_server_error(c.text), c.server) << c.text;

    struct Sentence {
        const char* error;
        const char* sentence;
    } sentences[] = {
        {"{\"user_info\":{\"auth\": 0}}", "Could not update \"P\". Check the playlist username and password."},
        {"Catalog HTTP 401", "Could not update the movie catalog for \"P\". Check the playlist username and password."},
        {"HTTP 502 Bad Gateway", "Could not update \"P\". The playlist server is unavailable. Try again later."},
        {"HTTP 404 Not Found", "Could not update \"P\". Check the playlist server address."},
        {"timed out after 30 minutes", "Updating \"P\" took too long. Check the connection and try again."},
        {"Catalog JSON error", "Could not update the movie catalog for \"P\"."},
        {"something", "Could not update \"P\". Try again later."},
    };
    for (const Sentence& s : sentences) EXPECT_EQ(catalog_failure_message("P", s.error), s.sentence) << s.error;

    EXPECT_EQ(import_cooldown_seconds("timed out", 24), 900);
    EXPECT_EQ(import_cooldown_seconds("HTTP 502", 24), 86400);
    EXPECT_EQ(import_cooldown_seconds("HTTP 502", 0), 315360000);
}

TEST(ImportRules, BudgetIsCappedOnceChannelsAreReady) {
    auto start = ImportClock::time_point{} + std::chrono::hours(1);
    using std::chrono::minutes;
    EXPECT_EQ(remaining_import_budget(start, false, start + minutes(10)), minutes(20));
    EXPECT_EQ(remaining_import_budget(start, true, start + minutes(10)), minutes(5));
    EXPECT_EQ(remaining_import_budget(start, true, start + minutes(16)).count(), 0);
    EXPECT_EQ(remaining_import_budget(start, false, start + minutes(31)).count(), 0);
}

TEST(RefreshRules, Decisions) {
    constexpr int64_t now = 1'700'000'000;
    constexpr int64_t hour = 3600;
    auto settings = [](std::optional<int64_t> success, std::optional<int64_t> cooldown, uint32_t hours = 24,
                       std::optional<int64_t> epg = std::nullopt) {
        RefreshSettings s;
        s.last_success_at = success;
        s.cooldown_until = cooldown;
        s.interval_hours = hours;
        s.last_epg_at = epg;
        return s;
    };
    struct Case {
        const char* name;
        RefreshFacts facts;
        RefreshAction action;
    } cases[] = {
        {"new primary", {true, false, settings({}, {}), 0, false, {}, now}, RefreshAction::initial},
        {"new media source", {false, true, settings({}, {}), 0, false, {}, now}, RefreshAction::manual_media},
        {"media source already complete", {false, true, settings({}, {}), 0, true, {}, now},
         RefreshAction::first_success_mark},
        {"primary without channels ignores ready catalogues", {true, false, settings({}, {}), 0, true, {}, now},
         RefreshAction::initial},
        {"new playlist cooling down", {true, false, settings({}, now + 1), 0, false, {}, now}, RefreshAction::nothing},
        {"cool-down ends at its second", {true, false, settings({}, now), 0, false, {}, now}, RefreshAction::initial},
        {"imported, cooling down", {true, false, settings(now - 10, now + 1), 5, false, {}, now},
         RefreshAction::nothing},
        {"catalogue missing", {true, false, settings(now - 10, {}), 5, false, {}, now}, RefreshAction::manual_media},
        {"channels missing", {true, false, settings(now - 10, {}), 0, true, {}, now}, RefreshAction::channels_only},
        {"guide 13 hours ahead", {true, false, settings(now - 10, {}, 24, now - 25 * hour), 5, true, now + 13 * hour, now},
         RefreshAction::nothing},
        {"guide 11 hours ahead, old", {true, false, settings(now - 10, {}, 24, now - 25 * hour), 5, true, now + 11 * hour, now},
         RefreshAction::light},
        {"guide 11 hours ahead, recent", {true, false, settings(now - 10, {}, 24, now - 23 * hour), 5, true, now + 11 * hour, now},
         RefreshAction::nothing},
        {"guide timer off", {true, false, settings(now - 10, {}, 0), 5, true, {}, now}, RefreshAction::nothing},
        {"no saved guide", {true, false, settings(now - 10, {}), 5, true, {}, now}, RefreshAction::light},
        {"complete media source", {false, true, settings(now - 10, {}), 0, true, {}, now}, RefreshAction::nothing},
        {"guide time far in the past", {true, false, settings(now - 10, {}, 24, INT64_MIN), 5, true, {}, now},
         RefreshAction::light},
    };
    for (const Case& c : cases) EXPECT_EQ(decide_refresh(c.facts), c.action) << c.name;
    EXPECT_EQ(refresh_action_mode(RefreshAction::channels_only), "channels_only");
    EXPECT_EQ(refresh_action_mode(RefreshAction::first_success_mark), "");
}

}  // namespace
}  // namespace brivanta::import
