// The parts of the share seam that work on this computer itself: whether an
// account exists, and who goes through the elevated object.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "AddressBook/share/share_system.h"
#include "tests/support/unprivileged.h"

namespace {

// Only the computer's own answers: the share functions come from a back end.
class AccountsOnly : public CShareSystem {
public:
    std::u16string GetShareNameOfPath(const std::u16string&) override { return u""; }
    int32_t ShareFolder(const std::u16string&, const std::u16string&, const std::u16string&,
                        const std::u16string&) override {
        return -1;
    }
    int32_t UnshareFolder(const std::u16string&, const std::u16string&, const std::u16string&,
                          int32_t) override {
        return -1;
    }
    int32_t CreateScanServiceUser(const std::u16string&, const std::u16string&) override {
        return -1;
    }
    std::unique_ptr<CEasySetting> CreateElevated(void*) override { return nullptr; }
};

TEST(ShareSystem, AccountsAreTheComputersOwn) {
    const passwd* self = getpwuid(getuid());
    ASSERT_NE(self, nullptr);
    const std::string own = self->pw_name;
    const struct {
        std::u16string name;
        bool exists;
    } cases[] = {
        {std::u16string(own.begin(), own.end()), true},
        {u"root", true},
        {u"", false},
        {u"ZT_no0such9", false},
        {u"root\u00E9", false},
    };
    AccountsOnly system;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        EXPECT_EQ(system.AccountExists(c.name), c.exists);
    }
}

// Root shares in process; every other user through the elevated object.
TEST(ShareSystem, OnlyRootSharesInProcess) {
    EXPECT_EQ(ShareElevationWanted(), geteuid() != 0);
    // A process of an ordinary user.
    EXPECT_EQ(kv::test::run_unprivileged([] {
                  return ShareElevationWanted() ? std::string() : std::string("not elevated");
              }),
              "");
}

} // namespace
