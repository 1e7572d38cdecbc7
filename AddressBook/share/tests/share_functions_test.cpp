// The plain share functions: network folder texts in their three forms,
// the names the device takes, the generated names and passwords, the share
// of a folder and whether a share can be given to one user.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include "AddressBook/model/utf16.h"
#include "AddressBook/share/share_functions.h"
#include "tests/support/adr_string_source.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

namespace {

TEST(ShareFunctions, NetworkFoldersSplitIntoServerShareAndDeviceRest) {
    const struct {
        std::u16string text;
        bool unc;
        std::u16string server, share, rest;
    } cases[] = {
        {u"\\\\srv\\sh\\a\\b", true, u"srv", u"sh", u"a\\b"},
        {u"\\\\srv\\sh", true, u"srv", u"sh", u""},
        {u"\\\\srv\\sh\\", true, u"srv", u"sh", u""},
        {u"smb://srv/sh/a/b", false, u"srv", u"sh", u"a\\b"},
        {u"SMB://user@srv/sh/a%20b/", false, u"srv", u"sh", u"a b"},
        {u"smb://srv/sh", false, u"srv", u"sh", u""},
        {u"/run/user/1000/gvfs/smb-share:server=srv,share=sh/a/b", false, u"srv", u"sh", u"a\\b"},
        {u"/run/user/1000/gvfs/smb-share:server=srv,share=sh,user=me", false, u"srv", u"sh", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.text));
        EXPECT_EQ(IsUncPath(c.text), c.unc);
        EXPECT_TRUE(IsNetworkFolder(c.text));
        std::u16string server = u"x", share = u"x", rest = u"x";
        SplitUncPath(c.text, server, share, rest);
        EXPECT_EQ(server, c.server);
        EXPECT_EQ(share, c.share);
        EXPECT_EQ(rest, c.rest);
    }
}

TEST(ShareFunctions, TextsThatAreNoNetworkFolderAreLeftAlone) {
    for (const std::u16string text :
         {u"\\\\\\x", u"\\\\", u"\\\\srv", u"/home/u/scans", u"smb://srv", u"smb:///sh",
          u"/run/user/1000/gvfs/smb-share:server=srv", u"", u"C:"}) {
        SCOPED_TRACE(Utf16ToUtf8(text));
        EXPECT_FALSE(IsUncPath(text));
        EXPECT_FALSE(IsNetworkFolder(text));
        std::u16string server = u"s", share = u"h", rest = u"r";
        SplitUncPath(text, server, share, rest);
        EXPECT_EQ(server + share + rest, u"shr");
    }
}

TEST(ShareFunctions, ShareAndLoginNamesTheToolsTake) {
    const struct {
        std::u16string name;
        bool valid;
    } cases[] = {
        {u"SCAN_AB12CD34$", true},
        {u"scans", true},
        {u"a.b", true},
        {u"x-y", true},
        {u"", false},
        {u" a", false},
        {u"a ", false},
        {u"...", false},
        {u"a/b", false},
        {u"-x", false},
        {u"a\"b", false},
        {u"a\\b", false},
        {u"a:b", false},
        {u"a[1]", false},
        {u"a+b", false},
        {u"a=b", false},
        {u"a;b", false},
        {u"a,b", false},
        {u"a*", false},
        {u"a?", false},
        {u"a|b", false},
        {u"<a>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.name));
        EXPECT_EQ(IsValidShareName(c.name), c.valid);
    }
}

// Numbers from a fixed list, round and round: what a test needs to force collisions.
RandomSource Cycle(std::vector<uint32_t> numbers) {
    auto at = std::make_shared<size_t>(0);
    return [numbers, at](uint32_t bound) { return numbers[(*at)++ % numbers.size()] % bound; };
}

TEST(ShareFunctions, ShareNamesAvoidTheListedOnesAndGiveUpAfterAHundred) {
    const std::regex form("^SCAN_[A-Z0-9]{8}\\$$");
    const RandomSource random = DefaultRandomSource();
    std::set<std::u16string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::u16string name = GenerateShareName({}, random);
        ASSERT_TRUE(std::regex_match(Utf16ToUtf8(name), form)) << Utf16ToUtf8(name);
        EXPECT_TRUE(IsValidShareName(name));
        seen.insert(name);
    }
    EXPECT_GT(seen.size(), 190u);

    // Every draw 0: always "SCAN_AAAAAAAA$".
    const std::u16string only = u"SCAN_AAAAAAAA$";
    EXPECT_EQ(GenerateShareName({}, Cycle({0})), only);
    EXPECT_EQ(GenerateShareName({u"scan_aaaaaaaa$"}, Cycle({0})), only); // case counts
    EXPECT_EQ(GenerateShareName({only}, Cycle({0})), u"");
    // The second candidate is taken when only the first collides.
    std::vector<uint32_t> two(16, 0);
    two.insert(two.end(), {0, 1});
    EXPECT_EQ(GenerateShareName({only}, Cycle(two)), u"SCAN_BAAAAAAA$");
}

// Two editors started at the same moment: each process draws its names on
// its own, and they differ (a generator seeded from the clock in seconds
// gave both the same share and the same scan user).
TEST(ShareFunctions, TwoEditorsStartedTogetherDrawDifferentNames) {
    auto editor = [] {
        return kv::test::run_unprivileged([] {
            const RandomSource random = DefaultRandomSource();
            std::u16string user, password;
            if (!GenerateScanUser(
                    u"ZT", [](const std::u16string&) { return false; }, random, user, password))
                return std::string("no scan user");
            return Utf16ToUtf8(GenerateShareName({}, random)) + " " + Utf16ToUtf8(user);
        });
    };
    const std::string first = editor(), second = editor();
    const std::regex form("^SCAN_[A-Z0-9]{8}\\$ ZT_[A-Za-z0-9]{8}$");
    ASSERT_TRUE(std::regex_match(first, form)) << first;
    ASSERT_TRUE(std::regex_match(second, form)) << second;
    EXPECT_NE(first.substr(0, 14), second.substr(0, 14)) << "share names";
    EXPECT_NE(first.substr(15), second.substr(15)) << "scan users";
}

// A source that fails gives no name at all, never a partial one.
TEST(ShareFunctions, AFailingSourceGivesNoNames) {
    const RandomSource broken = [](uint32_t) { return std::optional<uint32_t>(); };
    EXPECT_EQ(GenerateShareName({}, broken), u"");
    std::u16string user = u"stale", password = u"stale";
    EXPECT_FALSE(GenerateScanUser(
        u"ZT", [](const std::u16string&) { return false; }, broken, user, password));
    EXPECT_EQ(user, u"");
    EXPECT_EQ(password, u"");
}

TEST(ShareFunctions, ScanUsersAvoidExistingAccountsAndGetSecurePasswords) {
    const std::regex user_form("^ZT_[A-Za-z0-9]{8}$");
    const std::regex password_form("^[A-Za-z0-9]{14}$");
    std::set<std::u16string> taken;
    std::u16string user, password, first_password;
    int asked = 0;
    auto exists = [&](const std::u16string& n) {
        ++asked;
        return taken.count(n) != 0;
    };
    ASSERT_TRUE(GenerateScanUser(u"ZT", exists, DefaultRandomSource(), user, password));
    EXPECT_TRUE(std::regex_match(Utf16ToUtf8(user), user_form)) << Utf16ToUtf8(user);
    EXPECT_TRUE(std::regex_match(Utf16ToUtf8(password), password_form));
    EXPECT_TRUE(IsValidShareName(user));
    first_password = password;
    ASSERT_TRUE(GenerateScanUser(u"ZT", exists, DefaultRandomSource(), user, password));
    EXPECT_NE(password, first_password);

    // Every candidate taken: a hundred tries, the last one kept.
    asked = 0;
    ASSERT_TRUE(GenerateScanUser(
        u"ZT", [&](const std::u16string&) { return ++asked, true; }, Cycle({0}), user, password));
    EXPECT_EQ(asked, 100);
    EXPECT_EQ(user, u"ZT_aaaaaaaa");
    // The password does not come from the names' source.
    EXPECT_NE(password, u"aaaaaaaaaaaaaa");
}

// Each of the 62 characters at each place about equally often: no modulo
// bias from the 32-bit draws (a 62-wide modulo of a byte would favour the
// first 8 characters by about a quarter).
TEST(ShareFunctions, SecureDrawsAreUniform) {
    std::vector<int> counts(62, 0);
    const int n = 62 * 400;
    for (int i = 0; i < n; ++i) {
        uint32_t v = 99;
        ASSERT_TRUE(SecureRandomBelow(62, v));
        ASSERT_LT(v, 62u);
        ++counts[v];
    }
    double chi = 0;
    for (int c : counts)
        chi += (c - 400.0) * (c - 400.0) / 400.0;
    // 61 degrees of freedom: 1e-6 tail at about 140.
    EXPECT_LT(chi, 140.0);
    uint32_t v = 0;
    EXPECT_FALSE(SecureRandomBelow(0, v));
}

TEST(ShareFunctions, AFolderIsFoundByItsResolvedPathNeverAsIpc) {
    kv::test::TempDir dir("kvsharefn");
    namespace fs = std::filesystem;
    const fs::path scans = fs::path(dir.path()) / "scans";
    fs::create_directories(scans / "a");
    fs::create_directory_symlink(scans, fs::path(dir.path()) / "link");
    const std::vector<ShareEntry> shares = {
        {u"IPC$", ""},
        {u"IPCLIKE$", (fs::path(dir.path()) / "nothere").string()},
        {u"SCAN_A$", (fs::path(dir.path()) / "link").string()},
    };
    const struct {
        std::string folder;
        std::u16string share;
    } cases[] = {
        {scans.string(), u"SCAN_A$"},
        {scans.string() + "/", u"SCAN_A$"},
        {(scans / "a" / "..").string(), u"SCAN_A$"},
        {(scans / "a").string(), u""},
        {"", u""},
        {(fs::path(dir.path()) / "SCANS").string(), u""}, // letter case counts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(ShareNameOfPath(shares, Utf8ToUtf16(c.folder)), c.share);
    }
}

TEST(ShareFunctions, OneUserSharesNeedTheListAndNoSimpleSharingOutsideADomain) {
    const struct {
        bool listed;
        int32_t force_guest;
        bool domain;
        bool can;
    } cases[] = {
        {true, -1, false, true}, {true, 0, false, true},   {true, 1, false, false},
        {true, 1, true, true},   {false, -1, true, false}, {false, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.listed << c.force_guest << c.domain);
        EXPECT_EQ(CanShareWithUserAccessFrom(c.listed, c.force_guest, c.domain), c.can);
    }
    for (const char* s : {"ADS", "ads", "domain", "DOMAIN"})
        EXPECT_TRUE(IsDomainSecurity(s)) << s;
    for (const char* s : {"user", "auto", "", "domains"})
        EXPECT_FALSE(IsDomainSecurity(s)) << s;
}

} // namespace

namespace {

// The maker's page goes to the desktop's opener as the program's own address.
TEST(ShareFunctions, TheMakersPageOpensWithTheDesktop) {
    kv::test::TempDir dir("kvmaker");
    kv::test::ScopedEnv env;
    kv::test::ScopedStringSource strings;
    env.set("PATH", dir.path());
    EXPECT_EQ(OpenMakerWebPage(), -1); // no opener at all

    const std::string tool = dir.file("xdg-open");
    std::ofstream(tool) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << dir.file("args.tmp")
                        << "'\nmv '" << dir.file("args.tmp") << "' '" << dir.file("args") << "'\n";
    ASSERT_EQ(::chmod(tool.c_str(), 0755), 0);
    env.set("PATH", dir.path() + ":/usr/bin:/bin");
    EXPECT_EQ(OpenMakerWebPage(), 0);
    for (int i = 0; i < 200 && !std::filesystem::exists(dir.file("args")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(dir.file("args"));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "https://www.kelovekar.example/");
}

} // namespace
