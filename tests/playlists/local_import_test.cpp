// The local import through a fake file dialog: checks on the chosen file, the normalised
// copy, ids, the Primary hand-over with its event, cancel and a dropped answer, and two
// imports at once.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

#include "import/iptv_world.h"
#include "import/refresh_settings.h"
#include "iptv/cache.h"
#include "iptv/catalog.h"
#include "iptv/m3u.h"
#include "playlists/file_picker.h"
#include "playlists/local_import.h"
#include "playlists/local_index.h"
#include "playlists/roles.h"

namespace brivanta::playlists {
namespace {

class LocalImport : public testing::IptvWorld {
protected:
    // Two levels above the program's own playlist directory, so a chosen file never lies among the
    // copies the import writes.
    std::filesystem::path folder = iptv::local_playlists_dir().value().parent_path().parent_path() / "chosen";
    std::vector<std::string> writes;

    LocalImport() {
        std::filesystem::create_directories(folder);
        cloud.on("PUT", "/api/account/playlists/{}/media", [this](const testing::CloudRequest& r) {
            // Only notes the write. The account's list stays unchanged, so tests read role changes
            // of account playlists from `writes`.
            writes.push_back(r.segments[3] + ":" + r.body);
            return testing::FakeReply::ok_without_data();
        });
        set_playlists(json::array());
    }
    // The picker is set through a free function and outlives the fixture, so the fake has to be
    // taken out again.
    ~LocalImport() override { set_file_picker({}); }
    // The fake dialog answers `path` (none: cancel).
    void choose(std::optional<std::filesystem::path> path) {
        // The path is captured by value because the picker runs after choose() has returned. It
        // answers before returning, so no dialog thread is involved.
        set_file_picker({[path](PickAnswer answer) -> Status {
            answer(path);
            return {};
        }});
    }
    std::filesystem::path file(const std::string& name, const std::string& body) {
        auto p = folder / name;
        EXPECT_TRUE(write_file(p, body));
        return p;
    }
};

TEST_F(LocalImport, ChosenFileChecks) {
    // 33554432 is 32 * 1024 * 1024, the largest size accepted. The header replaces eight bytes
    // instead of being inserted, so the size stays exact and one more "a" goes over the limit.
    std::string sized(33554432, 'a');
    sized.replace(0, 8, "#EXTM3U\n");
    struct Case {
        std::string name;
        std::string body;
        std::string error;
    };
    // A file named just ".m3u" has no extension by the filesystem library's rules, so it is
    // refused like a .txt. The byte E9 followed by a line break is not valid UTF-8. The NUL case
    // passes its length of 9, since the literal would otherwise end at the NUL.
    const Case cases[] = {
        {"list.txt", "#EXTM3U\n", "Choose a .m3u or .m3u8 file"},
        {".m3u", "#EXTM3U\n", "Choose a .m3u or .m3u8 file"},
        {"big.m3u", sized + "a", "Playlist file is larger than 32 MB"},
        {"latin.m3u", "#EXTM3U\n#EXTINF:-1,Caf\xe9\nhttp://x/a\n", "Could not read file: stream did not contain valid UTF-8"},
        {"nul.m3u", std::string("#EXTM3U\n\0", 9), "Playlist file is not text"},
        {"rtmp.m3u", "#EXTM3U\nrtmp://a\nrtmp://b\n", "No http or https entries in this file (2 lines skipped)"},
    };
    for (const Case& c : cases) {
        choose(file(c.name, c.body));
        EXPECT_EQ(import_local_playlist(*client, {}).error(), c.error) << c.name;
    }
    // Exactly 32 MB passes, and the extension matches in any case. The text has no http entry, so
    // that check belongs to the import and not to this reader.
    EXPECT_TRUE(read_chosen_playlist(file("exact.M3U8", sized)));
    // Neither a FIFO nor a link to a device is read.
    auto fifo = folder / "pipe.m3u";
    // Opening a FIFO that has no writer blocks, so the type must be checked before the file is
    // opened for reading.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(read_chosen_playlist(fifo).error(), "Playlist file is not a regular file");
    // The link is judged by its target. /dev/zero never ends, so a read without that check would
    // not reach an end of file.
    std::filesystem::create_symlink("/dev/zero", folder / "zero.m3u");
    EXPECT_EQ(read_chosen_playlist(folder / "zero.m3u").error(), "Playlist file is not a regular file");
    // None of the refused files may leave a row behind.
    EXPECT_TRUE(read_local_index().value().empty());
}

TEST_F(LocalImport, ImportWritesCopyRowAndTakesPrimary) {
    set_playlists(json::array({xtream_row(1, true, true)}));
    // Two playlists hold the Primary role at the start, account playlist 1 and local playlist -1,
    // and both must lose it. The new id is one below the lowest in use: -4 gives -5, and the gap
    // at -2 and -3 is not filled.
    ASSERT_TRUE(save_local_playlist_index({{-1, "Old", 1, 0, true, false, true}, {-4, "Four", 1, 0, false, false, false}}));
    // The file starts with a byte order mark and a comment, has a lower-case header and ends with
    // an entry that is not http. The last one is counted in `dropped`, and the copy has none of
    // these.
    choose(file("Sports.m3u", "\xEF\xBB\xBF# c\n#extm3u\n#EXTINF:-1 group-title=\"Films\",One\nhttp://x/1\n"
                               "#EXTINF:-1,Two\nhttp://x/2\nrtmp://skip\n"));
    // The blank name makes the import use the file's name without its extension, "Sports".
    auto result = import_local_playlist(*client, {std::string("   "), true});
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(to_json(*result).dump(),
              R"({"ok":true,"id":-5,"name":"Sports","playlistType":"m3u_local","entryCount":2,"dropped":1,"error":null})");
    std::string copy = read_file(iptv::local_playlist_file_path(-5).value()).value();
    EXPECT_EQ(copy, "#EXTM3U\n#EXTINF:-1 group-title=\"Films\",One\nhttp://x/1\n#EXTINF:-1,Two\nhttp://x/2\n");
    // A line break in a name would split the entry in two and a quote would end the attribute
    // early, so the first becomes a space and the second is dropped.
    EXPECT_EQ(local_m3u_text({{"a\nb", "x\"y", "http://x/a", ""}}), "#EXTM3U\n#EXTINF:-1 group-title=\"xy\",a b\nhttp://x/a\n");
    auto rows = read_local_index().value();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_FALSE(rows[0].is_primary_live_tv);
    EXPECT_TRUE(rows[2].is_primary_live_tv);
    // Only the account playlist needs a request. The local ones change in the index, and the event
    // is raised once although two playlists lost the role.
    EXPECT_EQ(writes, (std::vector<std::string>{R"(1:{"enabled_as_media_source":true,"is_primary_live_tv":false})"}));
    ASSERT_EQ(count_events("live-primary-changed"), 1u);
}

TEST_F(LocalImport, CancelDropAndFullSources) {
    choose(std::nullopt);
    // A cancel is a normal result with `ok` false, not an error of the call.
    auto cancel = import_local_playlist(*client, {});
    ASSERT_TRUE(cancel);
    EXPECT_EQ(to_json(*cancel).dump(),
              R"({"ok":false,"id":null,"name":null,"playlistType":null,"entryCount":0,"dropped":0,"error":"No file selected"})");
    // This picker lets go of its answer without calling it. The import must notice that and fail
    // instead of waiting forever.
    set_file_picker({[](PickAnswer) -> Status { return {}; }});
    EXPECT_EQ(import_local_playlist(*client, {}).error(), "receiving on a closed channel");

    // Both account playlists are enabled as Media Sources, which leaves no room for another. The
    // import has to find that out before the dialog opens, or the user would choose a file for
    // nothing.
    set_playlists(json::array({xtream_row(1, true, true), xtream_row(2, false, true)}));
    bool shown = false;
    set_file_picker({[&](PickAnswer a) -> Status {
        shown = true;
        a(std::nullopt);
        return {};
    }});
    EXPECT_EQ(import_local_playlist(*client, {std::nullopt, false}).error(), "Disable a Media Source first");
    EXPECT_FALSE(shown);
}

// The demotion fails after the new playlist has been stored, so the import has to undo its own
// work: neither the index row nor the copy under -1 may remain.
TEST_F(LocalImport, FailedDemotionRemovesTheNewPlaylist) {
    set_playlists(json::array({xtream_row(1, true, true)}));
    cloud.script("PUT", "/api/account/playlists/1/media", testing::FakeReply::raw(500, "no"));
    choose(file("a.m3u", "#EXTM3U\n#EXTINF:-1,A\nhttp://x/a\n"));
    // The default request asks for the Primary role, which is why playlist 1 must be demoted at
    // all.
    auto r = import_local_playlist(*client, {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().rfind("Could not demote the current Primary: HTTP 500", 0), 0u) << r.error();
    EXPECT_TRUE(read_local_index().value().empty());
    EXPECT_FALSE(std::filesystem::exists(iptv::local_playlist_file_path(-1).value()));
}

// Each id is derived from the index, so reading it, choosing the id and writing the row must be
// one step across threads. Otherwise both imports could take -1, and one row would overwrite the
// other.
TEST_F(LocalImport, TwoImportsAtOnceGetDistinctIds) {
    choose(file("a.m3u", "#EXTM3U\n#EXTINF:-1,A\nhttp://x/a\n"));
    // The results start as failures because the threads assign them later. Each thread writes its
    // own variable, and both are joined before the values are read.
    Result<LocalImportResult> a = fail(""), b = fail("");
    std::thread t1([&] { a = import_local_playlist(*client, {std::string("A"), false}); });
    std::thread t2([&] { b = import_local_playlist(*client, {std::string("B"), false}); });
    t1.join();
    t2.join();
    ASSERT_TRUE(a) << a.error();
    ASSERT_TRUE(b) << b.error();
    EXPECT_NE(*a->id, *b->id);
    EXPECT_EQ(read_local_index().value().size(), 2u);
}

// Deleting a playlist takes what this device saved of it along, so the next import under the
// freed id shows only its own channels, catalogues and settings, and deleting an account
// playlist does the same for its id.
TEST_F(LocalImport, ADeletedPlaylistLeavesNothingForTheNextUnderItsId) {
    cloud.on("DELETE", "/api/account/playlists/{}", [](const testing::CloudRequest&) {
        return testing::FakeReply::ok_without_data();
    });
    // ASSERT macros return from the enclosing function without a value, so they need a lambda
    // returning void. A failure leaves only the lambda, not the test.
    auto fill = [](int64_t id) {
        iptv::LiveChannelDto old;
        old.id = "live:m3u:0";
        old.name = "Deleted channel";
        old.url = "http://old/1";
        ASSERT_TRUE(iptv::save_live_channels(id, {old}));
        ASSERT_TRUE(iptv::save_epg_cache(id, {{"live:m3u:0", {iptv::LiveEpgProgramDto{"Old show", {}, {}, {}}}}}));
        ASSERT_TRUE(iptv::save_catalog(id, "movie", {iptv::catalog_entry_from_m3u(0, "Old film", "Films", "http://old/f.mp4")}));
        // An empty catalogue is saved as well, so the later check can tell a removed file from one
        // with no entries.
        ASSERT_TRUE(iptv::save_catalog(id, "series", {}));
        ASSERT_TRUE(iptv::save_link_mark(id, 2));
        ASSERT_TRUE(iptv::save_epg_url(id, "http://old/guide.xml"));
        ASSERT_TRUE(import::update_refresh_entry(id, [](json& e) { e["intervalHours"] = 6; }));
    };
    auto nothing_saved = [](int64_t id) {
        EXPECT_FALSE(iptv::load_live_channels(id));
        EXPECT_FALSE(iptv::load_epg_cache(id));
        EXPECT_FALSE(iptv::load_catalog(id, "movie"));
        EXPECT_FALSE(iptv::load_catalog(id, "series"));
        EXPECT_FALSE(iptv::load_link_mark(id));
        EXPECT_FALSE(iptv::load_epg_url(id));
        // Refresh settings of all playlists share one file keyed by the id as text, so only this
        // playlist's entry has to go.
        EXPECT_FALSE(import::load_refresh_settings_file().value().contains(std::to_string(id)));
    };

    choose(file("First.m3u", "#EXTM3U\n#EXTINF:-1,One\nhttp://x/1\n"));
    ASSERT_EQ(import_local_playlist(*client, {}).value().id, -1);
    fill(-1);
    ASSERT_TRUE(delete_playlist(*client, -1));
    nothing_saved(-1);

    // Files left by an earlier program (or a failed removal) do not reach the new playlist.
    fill(-1);
    choose(file("Second.m3u", "#EXTM3U\n#EXTINF:-1,Two\nhttp://x/2\n"));
    // The index is empty after the deletion, so the id is -1 again. This time no deletion ran
    // after fill(), so the import itself must clear what is saved under the id.
    ASSERT_EQ(import_local_playlist(*client, {}).value().id, -1);
    nothing_saved(-1);

    // Local ids are negative, so 42 stands for an account playlist, and its deletion goes through
    // the DELETE handler above.
    fill(42);
    ASSERT_TRUE(delete_playlist(*client, 42));
    nothing_saved(42);
}

}  // namespace
}  // namespace brivanta::playlists
