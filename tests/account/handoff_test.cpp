// The hand-over of the guest libraries to a newly registered account.
#include "account/guest_handoff.h"

#include <gtest/gtest.h>

#include "account/fixture.h"
#include "library/guest_library.h"

namespace brivanta::account {
namespace {

namespace fs = std::filesystem;
using testing::run_command;

library::GuestTitleRecord title(const std::string& id, const std::string& name, const std::string& type) {
    return {id, name, "", std::nullopt, std::nullopt, type, "", "tm" + id, std::nullopt, 1};
}
library::GuestWatchedRecord mark(const std::string& id, const std::string& name, std::optional<int32_t> season,
                        std::optional<int32_t> episode) {
    return {id, name, "", std::nullopt, std::nullopt, season ? "series" : "movie", "", "tm" + id, "tt" + id,
            season, episode, 2};
}

class Handoff : public testing::AccountFlow {
protected:
    const std::string email = "new@example.com";

    void register_with(std::vector<testing::FakeProfile> profiles) {
        fake.set_registration_profiles(std::move(profiles));
        library::GuestLibraryFile main;
        main.watchlist = {title("1", "Dune", "movie"), title("2", "Dark", "series")};
        main.watched = {mark("3", "Heat", std::nullopt, std::nullopt), mark("2", "Dark", 1, 2)};
        ASSERT_TRUE(library::save_guest_library(library::kGuestMainId, main).ok());
        library::GuestLibraryFile kids;
        kids.watchlist = {title("9", "Bluey", "show")};
        ASSERT_TRUE(library::save_guest_library(library::kGuestKidId, kids).ok());
        auto reg = run_command("auth_register", {{"email", email}, {"password", "pw"}});
        ASSERT_TRUE(reg.ok()) << reg.error();
        ASSERT_TRUE(stored().guest_handoff_pending);
    }
    Result<ordered_json> select(const std::string& id) { return run_command("auth_select_profile", {{"profileId", id}}); }
    bool exists(std::string_view guest) { return fs::exists(*library::guest_library_path(guest)); }
};

TEST_F(Handoff, EachLibraryGoesToItsProfileWhenThatProfileIsSelected) {
    register_with({{"a", "Ann", false, true}, {"k", "Kid", true, false}});
    auto kid = select("k");
    ASSERT_TRUE(kid.ok()) << kid.error();
    EXPECT_FALSE(kid->contains("guestHandoffNote"));
    EXPECT_FALSE(exists(library::kGuestKidId));
    EXPECT_TRUE(exists(library::kGuestMainId));
    EXPECT_TRUE(stored().guest_handoff_pending);
    auto account = fake.account(email);
    ASSERT_EQ(account.watchlist.size(), 1u);
    // "show" is not "series": it is sent as a movie.
    EXPECT_EQ(account.watchlist[0].dump(), R"({"ids":{"tmdb":"tm9"},"type":"movie"})");

    ASSERT_TRUE(select("a").ok());
    EXPECT_FALSE(exists(library::kGuestMainId));
    EXPECT_FALSE(stored().guest_handoff_pending);
    account = fake.account(email);
    ASSERT_EQ(account.watchlist.size(), 3u);
    EXPECT_EQ(account.watchlist[2].dump(), R"({"ids":{"tmdb":"tm2"},"type":"tv"})");
    ASSERT_EQ(account.watched.size(), 2u);
    EXPECT_EQ(account.watched[0].dump(), R"({"ids":{"imdb":"tt3","tmdb":"tm3"},"type":"movie"})");
    EXPECT_EQ(account.watched[1].dump(), R"({"episode":2,"ids":{"imdb":"tt2","tmdb":"tm2"},"season":1,"type":"tv"})");

    // No hand-over runs any more.
    fake.clear_requests();
    ASSERT_TRUE(select("k").ok());
    EXPECT_TRUE(fake.requests_to("/sync/watchlist").empty());
}

TEST_F(Handoff, LibrariesWithoutAMatchingProfileStayWithANote) {
    register_with({{"only-kid", "Kid", true, false}});
    fake.edit_account(email, [](testing::FakeAccount& a) { a.profiles[0].kid = true; });
    auto status = select("only-kid");
    ASSERT_TRUE(status.ok()) << status.error();
    EXPECT_EQ((*status)["guestHandoffNote"], "Main library stays on this device. This account has no matching profile.");
    EXPECT_TRUE(exists(library::kGuestMainId));
    EXPECT_FALSE(exists(library::kGuestKidId));
    EXPECT_FALSE(stored().guest_handoff_pending);
}

TEST_F(Handoff, TwoNotesAndANonDefaultMainProfile) {
    std::vector<AccountProfile> none = {};
    std::vector<std::string> notes;
    library::GuestLibraryFile lib;
    lib.watchlist = {title("1", "Dune", "movie")};
    ASSERT_TRUE(library::save_guest_library(library::kGuestMainId, lib).ok());
    ASSERT_TRUE(library::save_guest_library(library::kGuestKidId, lib).ok());
    auto cloud = dispatch::shared_state().get<cloud::CloudClient>();
    auto outcome = hand_off_guest_libraries(*cloud, "t", "x", none);
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_EQ(outcome->note, "Main library stays on this device. This account has no matching profile. Kids library "
                             "stays on this device. This account has no Kids profile.");
    EXPECT_FALSE(outcome->pending);

    // The only non-kid profile takes the main library even when it is not the default.
    AccountProfile other;
    other.profile_id = "plain";
    auto waiting = hand_off_guest_libraries(*cloud, "t", "another", {other});
    ASSERT_TRUE(waiting.ok());
    EXPECT_TRUE(waiting->pending);
}

// A failed item fails the selection; the next selection sends only what failed, so nothing
// reaches the account twice.
TEST_F(Handoff, ARetrySendsOnlyTheItemsThatFailed) {
    register_with({{"a", "Ann", false, true}, {"k", "Kid", true, false}});
    int refusals = 1;
    fake.intercept([&refusals](const testing::RecordedRequest& r, httplib::Response& res) {
        if (r.path == "/api/v1/meta/watched" && r.body.find("tm3") != std::string::npos && refusals-- > 0) {
            res.status = 500;
            res.set_content("later", "text/plain");
            return true;
        }
        return false;
    });
    auto first = select("a");
    EXPECT_EQ(first.error(), "Heat: HTTP 500 Internal Server Error: later");
    EXPECT_TRUE(exists(library::kGuestMainId));
    EXPECT_TRUE(stored().guest_handoff_pending);
    EXPECT_EQ(stored().profile_id, "a");  // the selection itself was kept

    auto second = select("a");
    ASSERT_TRUE(second.ok()) << second.error();
    auto account = fake.account(email);
    EXPECT_EQ(account.watchlist.size(), 2u);
    EXPECT_EQ(account.watched.size(), 2u);
    EXPECT_FALSE(exists(library::kGuestMainId));
    EXPECT_TRUE(stored().guest_handoff_pending);  // the kids library still waits for its profile
}

TEST_F(Handoff, EmptyLibrariesAreRemovedWithoutANote) {
    ASSERT_TRUE(library::save_guest_library(library::kGuestMainId, {}).ok());
    auto cloud = dispatch::shared_state().get<cloud::CloudClient>();
    auto outcome = hand_off_guest_libraries(*cloud, "t", "x", {});
    ASSERT_TRUE(outcome.ok());
    EXPECT_FALSE(outcome->note.has_value());
    EXPECT_FALSE(outcome->pending);
    EXPECT_FALSE(exists(library::kGuestMainId));
}

}  // namespace
}  // namespace brivanta::account
