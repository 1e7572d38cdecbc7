// Folder rights made through libacl, read back by getfacl, and the search
// check held against what the kernel lets a user do.
#include "platform/netshare/folder_rights.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/require_tools.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

namespace kv::netshare {
namespace {

// Gives each test its own folder "d" with mode 0750, reached in two ways: the functions under test
// act on the descriptor fd, while getfacl, setfacl and chmod go by the path in dir.
class FolderRights : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to act on another user's behalf";
        REQUIRE_TOOLS("getfacl", "setfacl");
        ::chmod(temp.path().c_str(), 0711);
        // The parent was opened to 0711 so that the unprivileged user can pass through it;
        // otherwise access() would fail on the parent, whatever rights "d" has.
        dir = temp.file("d");
        std::filesystem::create_directory(dir);
        ::chmod(dir.c_str(), 0750);
        fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(fd, 0);
    }
    void TearDown() override {
        // TearDown also runs after a skipped or failed SetUp, when fd is still -1.
        if (fd >= 0)
            ::close(fd);
    }
    // The -n option keeps ids as numbers, so the tests can search for the uid.
    std::string facl() { return test::run_tool({"getfacl", "-p", "-n", dir}).out; }

    test::TempDir temp{"kvacl"};
    std::string dir;
    int fd = -1;
    const uid_t user = test::unprivileged_user().uid;
};

TEST_F(FolderRights, GrantRemoveAndSearchAsGetfaclSeesThem) {
    const std::string u = std::to_string(user);
    // Starts as the wrong answer, so a call that leaves it unset fails the check below.
    bool has = true;
    ASSERT_EQ(folder_has_user_entry(fd, user, has), 0);
    EXPECT_FALSE(has);
    ASSERT_EQ(folder_grant_user(fd, user), 0);
    std::string acl = facl();
    // The leading newline ties the match to the start of a line; without it the "default:user:"
    // line would match too.
    EXPECT_NE(acl.find("\nuser:" + u + ":rwx"), std::string::npos) << acl;
    EXPECT_NE(acl.find("\ndefault:user:" + u + ":rwx"), std::string::npos) << acl;
    // The mask limits named entries, so with the r-x of mode 0750 the user's write right would
    // have no effect.
    EXPECT_NE(acl.find("\nmask::rwx"), std::string::npos) << acl;
    // The default list starts from the folder's own base entries.
    EXPECT_NE(acl.find("\ndefault:group::r-x"), std::string::npos) << acl;
    ASSERT_EQ(folder_has_user_entry(fd, user, has), 0);
    EXPECT_TRUE(has);
    ASSERT_EQ(folder_remove_user(fd, user), 0);
    acl = facl();
    // Searched without a newline, so that a leftover in either the access list or the default list
    // is found.
    EXPECT_EQ(acl.find("user:" + u), std::string::npos) << acl;
    ASSERT_EQ(folder_grant_search(fd, user), 0);
    acl = facl();
    EXPECT_NE(acl.find("\nuser:" + u + ":--x"), std::string::npos) << acl;
    // A search grant must not be inherited by what is later created in the folder.
    EXPECT_EQ(acl.find("default:user:" + u), std::string::npos) << acl;
}

// Each case sets the folder's rights with setfacl; the check must agree
// with the kernel's answer for the user.
TEST_F(FolderRights, SearchCheckAgreesWithTheKernel) {
    const std::string u = std::to_string(user);
    const std::string g = std::to_string(test::unprivileged_user().gid);
    // The rows hold no expected answer, as the kernel supplies it. In the masked row, --x under
    // the mask r-- leaves nothing, so the user is refused.
    struct Case {
        const char* what;
        mode_t mode;
        std::vector<std::string> setfacl;
    } cases[] = {
        {"others may search", 0701, {}},
        {"others may not", 0750, {}},
        {"a named entry", 0700, {"-m", "u:" + u + ":--x"}},
        {"a named entry without x", 0701, {"-m", "u:" + u + ":r--"}},
        {"a named entry masked", 0700, {"-m", "u:" + u + ":--x,m::r--"}},
        {"the user's group may", 0700, {"-m", "g:" + g + ":--x"}},
        {"the user's group may not, others may", 0701, {"-m", "g:" + g + ":r--"}},
    };
    for (const Case& c : cases) {
        // Clears both lists before the chmod: while a mask exists, chmod's group bits change the
        // mask and not the owning group's entry.
        test::run_tool({"setfacl", "-b", "-k", dir});
        ::chmod(dir.c_str(), c.mode);
        if (!c.setfacl.empty()) {
            std::vector<std::string> argv = {"setfacl"};
            argv.insert(argv.end(), c.setfacl.begin(), c.setfacl.end());
            argv.push_back(dir);
            ASSERT_TRUE(test::run_tool(argv).ok()) << c.what;
        }
        const std::string d = dir;
        // The callback returns an empty string when access is granted, so empty means true here.
        const bool kernel =
            test::run_unprivileged([&] {
                return ::access(d.c_str(), X_OK) == 0 ? std::string() : std::string("no");
            }).empty();
        std::vector<gid_t> groups = {test::unprivileged_user().gid};
        // Starts as the opposite of the kernel's answer, so an unwritten result cannot pass.
        bool can = !kernel;
        ASSERT_EQ(folder_can_search(fd, user, groups, can), 0) << c.what;
        EXPECT_EQ(can, kernel) << c.what << "\n" << facl();
    }
}

} // namespace
} // namespace kv::netshare
