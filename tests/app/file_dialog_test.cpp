// The local import dialog's "Playlist" filter, asked the way the chooser asks it: it shows
// exactly the files the reader takes, .m3u and .m3u8 in any capitals.
#include "app/file_dialog.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "playlists/local_import.h"

namespace brivanta::app {
namespace {

bool shown(GtkFileFilter* filter, const char* name) {
    GtkFileFilterInfo info{};
    info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
    info.display_name = name;
    return gtk_file_filter_filter(filter, &info);
}

// Whether the reader takes the name's extension (the file itself does not exist).
bool read_as_playlist(const char* name) {
    auto read = playlists::read_chosen_playlist(std::filesystem::path("/nonexistent-brivanta-folder") / name);
    return read.ok() || read.error() != "Choose a .m3u or .m3u8 file";
}

TEST(PlaylistFilter, ShowsTheFilesTheReaderTakesInAnyCapitals) {
    GtkFileFilter* filter = new_playlist_filter();
    g_object_ref_sink(filter);
    EXPECT_STREQ(gtk_file_filter_get_name(filter), "Playlist");
    struct Case {
        const char* name;
        bool playlist;
    };
    for (const Case& c : {Case{"channels.m3u", true}, Case{"channels.M3U", true}, Case{"channels.m3u8", true},
                          Case{"channels.M3U8", true}, Case{"Channels.M3u", true}, Case{"channels.m3U8", true},
                          Case{"channels.txt", false}, Case{"channels.m3u.txt", false}, Case{"channels.m3u9", false},
                          Case{"channels.m3", false}, Case{"m3u", false}}) {
        EXPECT_EQ(shown(filter, c.name), c.playlist) << c.name;
        EXPECT_EQ(read_as_playlist(c.name), c.playlist) << c.name;
    }
    g_object_unref(filter);
}

}  // namespace
}  // namespace brivanta::app
