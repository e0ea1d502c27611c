// The device-local playlist folder: the registry's strict reading and a playlist's file.
#include "iptv/local_playlists.h"

#include <gtest/gtest.h>

#include "core/files.h"
#include "platform/folders.h"
#include "support/test_support.h"

namespace brivanta::iptv {
namespace {

constexpr const char* kRow = R"({"id":-1,"name":"Home","entryCount":12,"dropped":3,"isActive":true,"enabledAsMediaSource":false,"isPrimaryLiveTv":true})";

TEST(LocalPlaylistIndex, ReadsWellFormedRowsOnly) {
    auto rows = parse_local_playlist_index(std::string("[") + kRow + R"(,[-2,"Two",0,0,false,true,false],)" +
                                           R"({"id":-3,"name":"Extra","entryCount":1,"dropped":0,"isActive":true,"enabledAsMediaSource":true,"isPrimaryLiveTv":false,"more":1}])");
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 3u);
    EXPECT_EQ((*rows)[0], (LocalPlaylistRow{-1, "Home", 12, 3, true, false, true}));
    EXPECT_EQ((*rows)[1], (LocalPlaylistRow{-2, "Two", 0, 0, false, true, false}));
    EXPECT_EQ((*rows)[2].name, "Extra");
    EXPECT_EQ(parse_local_playlist_index(" [ ] ")->size(), 0u);

    std::string row = kRow;
    auto with = [&](std::string from, std::string to) {
        std::string r = row;
        r.replace(r.find(from), from.size(), to);
        return "[" + r + "]";
    };
    for (const std::string& bad : {std::string(""), std::string("  "), std::string("{}"), "\xEF\xBB\xBF[" + row + "]",
                                   with("\"dropped\":3,", ""), with("12", "-1"), with("12", "4294967296"),
                                   with("-1", "1.5"), with("true,\"enabled", "\"true\",\"enabled"),
                                   with("true,\"enabled", "null,\"enabled"), with("\"dropped\":3", "\"dropped\":3,\"dropped\":3"),
                                   "[" + row + "] x", std::string("[[1,2,3]]")})
        EXPECT_FALSE(parse_local_playlist_index(bad)) << bad;
}

TEST(LocalPlaylistFiles, FolderIndexAndFiles) {
    testing::TempHome home;
    auto dir = platform::app_data_dir() / "playlists" / "local";
    EXPECT_TRUE(load_local_playlist_index().empty());
    EXPECT_TRUE(std::filesystem::is_directory(dir));
    ASSERT_TRUE(write_file(dir / "index.json", std::string("[") + kRow + "]"));
    EXPECT_EQ(load_local_playlist_index().size(), 1u);

    auto missing = read_local_playlist_file(-12);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Local playlist file is missing");
    EXPECT_EQ(local_playlist_file_path(-12).value(), dir / "-12.m3u");
    ASSERT_TRUE(write_file(dir / "-12.m3u", "\n"));
    EXPECT_EQ(read_local_playlist_file(-12).value(), "\n");
    ASSERT_TRUE(write_file(dir / "-12.m3u", "#EXTM3U\n\xff\n"));
    EXPECT_EQ(read_local_playlist_file(-12).error(), "Local playlist file is missing");
}

}  // namespace
}  // namespace brivanta::iptv
