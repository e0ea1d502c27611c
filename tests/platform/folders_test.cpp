// The start-up tidying of the data folder: private modes, and the temporary files of atomic
// writes that no live writer can own.
#include "platform/folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "core/files.h"
#include "support/test_support.h"

namespace brivanta::platform {
namespace {

namespace fs = std::filesystem;

// `lstat` looks at a link itself and not at its target. A path that cannot be read gives 0, which
// equals none of the modes expected here, so a missing file fails the comparison.
unsigned mode_of(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// The stream is a temporary and is closed before the mode is set. The explicit 0644 makes the
// starting mode independent of the umask, so a later 0600 must come from the code under test.
void write(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "{}";
    ::chmod(p.c_str(), 0644);
}

TEST(TempNames, OnlyTheAtomicWritersPattern) {
    struct Case {
        const char* name;
        bool ours;
    };
    // A match needs a non-empty name, a dot, exactly sixteen lowercase hex digits and ".tmp" at
    // the very end. The others each break one part: no digits, capitals, fifteen digits, no dot
    // before the digits, no name, or a further ending.
    const Case cases[] = {
        {"a.json.0123456789abcdef.tmp", true}, {"x.fedcba9876543210.tmp", true},
        {"a.json.tmp", false},                 {"notes.tmp", false},
        {"a.json.0123456789ABCDEF.tmp", false}, {"a.json.0123456789abcde.tmp", false},
        {"a.json0123456789abcdef.tmp", false},  {".0123456789abcdef.tmp", false},
        {"a.json.0123456789abcdef.tmp.bak", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_atomic_temp_name(c.name), c.ours) << c.name;
}

TEST(TidyDataFolder, TightensModesAndRemovesOnlyStaleTemporaryFiles) {
    testing::TempHome home;
    const fs::path data = app_data_dir();
    write(data / "prefs" / "k.json");
    write(data / "prefs" / "k.json.0123456789abcdef.tmp");
    write(data / "cache" / "playlist" / "p_live.json.0123456789abcdef.tmp");
    write(data / "cache" / "page.json.tmp");
    // The empty string stands for the data folder itself, so the top level is loosened and checked
    // along with its subfolders.
    for (const char* dir : {"", "prefs", "cache", "cache/playlist"}) ::chmod((data / dir).c_str(), 0755);
    // The dividing line between stale and possibly live: matching files written before this moment
    // may be removed, later ones must stay.
    const auto started = fs::file_time_type::clock::now();
    // Written after the start: a live writer of this process may own it.
    write(data / "cache" / "live.json.aaaaaaaaaaaaaaaa.tmp");
    // A link is neither followed nor changed.
    const fs::path outside = home.root() / "outside.json";
    write(outside);
    fs::create_symlink(outside, data / "cache" / "link.json");

    // Two of the four ".tmp" files go. "live.json" is too new, and "page.json.tmp" is old enough
    // but lacks the sixteen digits.
    EXPECT_EQ(tidy_data_folder(started), 2u);
    EXPECT_FALSE(fs::exists(data / "prefs" / "k.json.0123456789abcdef.tmp"));
    EXPECT_FALSE(fs::exists(data / "cache" / "playlist" / "p_live.json.0123456789abcdef.tmp"));
    EXPECT_TRUE(fs::exists(data / "cache" / "live.json.aaaaaaaaaaaaaaaa.tmp"));
    EXPECT_TRUE(fs::exists(data / "cache" / "page.json.tmp"));
    for (const char* dir : {"", "prefs", "cache", "cache/playlist"}) EXPECT_EQ(mode_of(data / dir), 0700u) << dir;
    EXPECT_EQ(mode_of(data / "prefs" / "k.json"), 0600u);
    // A file that is kept because of its name still has its mode tightened.
    EXPECT_EQ(mode_of(data / "cache" / "page.json.tmp"), 0600u);
    // `chmod` follows links, so tidying the link in the cache folder like a plain file would have
    // turned this 0644 into 0600.
    EXPECT_EQ(mode_of(outside), 0644u);
}

TEST(TidyDataFolder, NewFoldersAndFilesArePrivate) {
    testing::TempHome home;
    auto prefs = prefs_dir();
    ASSERT_TRUE(prefs.ok()) << prefs.error();
    EXPECT_EQ(mode_of(app_data_dir()), 0700u);
    EXPECT_EQ(mode_of(*prefs), 0700u);
    // Both ways of writing are checked, since the atomic one goes through a temporary file and the
    // plain one does not.
    ASSERT_TRUE(write_file_atomic(*prefs / "a.json", "{}").ok());
    ASSERT_TRUE(write_file(*prefs / "b.json", "{}").ok());
    EXPECT_EQ(mode_of(*prefs / "a.json"), 0600u);
    EXPECT_EQ(mode_of(*prefs / "b.json"), 0600u);
}

}  // namespace
}  // namespace brivanta::platform
