// The refresh settings file: its reading rules, its written form, the set and get of the
// guide timer, and writers that act at the same moment.
#include "import/refresh_settings.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/files.h"
#include "support/test_support.h"

namespace brivanta::import {
namespace {

class RefreshSettingsFile : public ::testing::Test {
protected:
    testing::TempHome home;
    std::filesystem::path path = refresh_settings_path().value();
    void write(const std::string& text) { ASSERT_TRUE(write_file(path, text)); }
    std::string text() { return read_file(path).value(); }
};

TEST_F(RefreshSettingsFile, ReadsEntriesByTheirRules) {
    write(R"({"1":{"intervalHours":500},"2":{"intervalHours":-5},"3":{"intervalHours":2.5},"4":{"intervalHours":"6"},
             "5":{"intervalHours":0,"lastSuccessAt":10,"cooldownUntil":1.5,"lastEpgAt":"7"},"6":[],
             "7":{"lastSuccessAt":1e3}})");
    auto map = load_refresh_settings_file().value();
    struct Case {
        int64_t id;
        uint32_t hours;
        std::optional<int64_t> success;
    } cases[] = {{1, 168, {}}, {2, 24, {}}, {3, 24, {}}, {4, 24, {}}, {5, 0, 10}, {6, 24, {}}, {7, 24, {}}, {99, 24, {}}};
    for (const Case& c : cases) {
        RefreshSettings s = refresh_settings_of(map, c.id);
        EXPECT_EQ(s.interval_hours, c.hours) << c.id;
        EXPECT_EQ(s.last_success_at, c.success) << c.id;
    }
    EXPECT_FALSE(refresh_settings_of(map, 5).cooldown_until);
    EXPECT_FALSE(refresh_settings_of(map, 5).last_epg_at);
}

TEST_F(RefreshSettingsFile, UnreadableContentIsAnEmptyMapAndTheNextWriteReplacesIt) {
    for (const char* content : {"[]", "null", "", "{broken", "{} x"}) {
        write(content);
        EXPECT_EQ(get_refresh_interval(3), 24u) << content;
        ASSERT_TRUE(set_refresh_interval(3, 12));
        EXPECT_EQ(text(), "{\n  \"3\": {\n    \"intervalHours\": 12\n  }\n}") << content;
    }
    write("\xff\xfe");
    EXPECT_FALSE(set_refresh_interval(3, 12));
    EXPECT_EQ(get_refresh_interval(3), 24u);
}

TEST_F(RefreshSettingsFile, SetAndGetTheGuideTimer) {
    EXPECT_EQ(get_refresh_interval(9), 24u);  // no file at all
    for (int64_t bad : {0, -4}) {
        auto r = set_refresh_interval(bad, 5);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "Invalid playlist id");
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    write(R"({"9":{"cooldownUntil":50,"custom":"kept"},"10":{"intervalHours":3},"x":1})");
    ASSERT_TRUE(set_refresh_interval(9, 0));
    EXPECT_EQ(refresh_settings_of(load_refresh_settings_file().value(), 9).cooldown_until, 50);
    ASSERT_TRUE(set_refresh_interval(9, 200));
    EXPECT_EQ(get_refresh_interval(9), 168u);
    // Sorted by name in byte order at both levels; the unknown key and member are kept.
    EXPECT_EQ(text(), "{\n  \"10\": {\n    \"intervalHours\": 3\n  },\n  \"9\": {\n    \"custom\": \"kept\",\n"
                      "    \"intervalHours\": 168\n  },\n  \"x\": 1\n}");
}

TEST_F(RefreshSettingsFile, WritersOfDifferentPlaylistsKeepEachOthersChanges) {
    std::vector<std::jthread> writers;
    for (int64_t id = 1; id <= 8; ++id)
        writers.emplace_back([id] {
            for (int i = 0; i < 20; ++i)
                (void)update_refresh_entry(id, [&](json& e) { e["count"] = e.value("count", 0) + 1; });
        });
    writers.clear();
    auto map = load_refresh_settings_file().value();
    for (int64_t id = 1; id <= 8; ++id) EXPECT_EQ(map[std::to_string(id)]["count"], 20) << id;
}

}  // namespace
}  // namespace brivanta::import
