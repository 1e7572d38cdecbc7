// CEasySetting over the recording back end: what each method does and refuses.
#include <fcntl.h>

#include <functional>

#include "platform/netshare/samba_backend.h"
#include "platform/registry/registry.h"
#include "sharing/tests/easy_setting_fixture_support.h"

namespace brantholm::test {
namespace {

using kv::netshare::kAccessDenied;
using kv::netshare::kGenFailure;

// The right on the folder goes to the share's user (bob, 4200), not to the caller, who owns it
// already.
TEST_F(RecordingFixture, SharesTheFolderForTheUserAndGivesItTheFolder) {
    EXPECT_EQ(SetKyoyu(folder, "SCAN_AB12CD34$", "bob"), 0);
    ASSERT_EQ(backend.shares.size(), 1u);
    EXPECT_EQ(backend.shares[0].name, "SCAN_AB12CD34$");
    EXPECT_EQ(backend.shares[0].path, folder);
    EXPECT_EQ(backend.shares[0].remark, "Sharing for the scanner");
    EXPECT_EQ(backend.share_users["SCAN_AB12CD34$"], 4200u);
    EXPECT_TRUE(HasFull(folder, 4200));
}

// Each case prepares the back end, calls SetKyoyu and names the code and
// the shares left behind.
struct SetCase {
    const char* what;
    // Runs after SetUp and before the call. The string starts as the fixture's folder, and a case
    // may replace it to share another path.
    std::function<void(RecordingFixture&, kv::netshare::RecordingBackend&, std::string&)> prepare;
    const char* share_name;
    const char* user;
    short code;
    // Counts the shares the case itself put in as well: a clash with one prepared share leaves 1,
    // although the call added none.
    size_t shares_after;
    // Whether uid 4200 has the full right on the fixture's folder, even where the case shares a
    // different path.
    bool folder_right_after;
};

class SetKyoyuCases : public RecordingFixture, public ::testing::WithParamInterface<SetCase> {};

TEST_P(SetKyoyuCases, AnswersAndLeaves) {
    const SetCase& c = GetParam();
    std::string path = folder;
    c.prepare(*this, backend, path);
    // Taken after prepare, so that the loop below looks at nothing but the entries of this one
    // call.
    const size_t log_before = backend.log.size();
    EXPECT_EQ(SetKyoyu(path, c.share_name, c.user), c.code) << c.what;
    EXPECT_EQ(backend.shares.size(), c.shares_after) << c.what;
    EXPECT_EQ(HasFull(folder, 4200), c.folder_right_after) << c.what;
    // A refused call that leaves no share must not have logged a grant either. rfind with position
    // 0 tests the start of the entry: "grant..." gives 0, anything else npos. Cases that keep a
    // prepared share are left out.
    if (c.code != 0 && c.shares_after == 0) {
        for (size_t i = log_before; i < backend.log.size(); ++i)
            EXPECT_NE(backend.log[i].rfind("grant", 0), 0u) << c.what << ": " << backend.log[i];
    }
}

// The codes in this table: 0 is success, 2 a refused listing of the shares, 3 a user who may not
// be given the share, 4 a bad or taken share name or a failed add, 5 a folder the caller may not
// share or a right that could not be given.
const SetCase kSetCases[] = {
    {"name in use in another case, same folder: success, nothing changes",
     [](auto&, auto& b, auto& p) {
         // Share names are compared without regard to case, so this one counts as the same share.
         // The call then succeeds without giving a right, which is why the last column is false.
         b.shares.push_back({"scan_ab12cd34$", p, "old"});
     },
     "SCAN_AB12CD34$", "bob", 0, 1, false},
    {"name in use for another folder: scans would land elsewhere",
     [](RecordingFixture& f, auto& b, auto&) {
         // The same name with another path is a clash and answers 4. The one share left is the one
         // pushed here.
         b.shares.push_back({"SCAN_AB12CD34$", f.MakeFolder("other"), ""});
     },
     "scan_AB12CD34$", "bob", 4, 1, false},
    {"listing refused", [](auto&, auto& b, auto&) { b.fail["list"] = kAccessDenied; },
     "SCAN_AB12CD34$", "bob", 2, 0, false},
    {"any other listing failure counts as no share",
     [](auto&, auto& b, auto&) { b.fail["list"] = kGenFailure; }, "SCAN_AB12CD34$", "bob", 0, 1,
     true},
    {"unknown user", [](auto&, auto&, auto&) {}, "SCAN_AB12CD34$", "nobody_here", 3, 0, false},
    {"adding the share fails", [](auto&, auto& b, auto&) { b.fail["add_share"] = kGenFailure; },
     "SCAN_AB12CD34$", "bob", 4, 0, false},
    {"the folder right fails: the share goes again",
     [](auto&, auto& b, auto&) { b.fail["grant_folder"] = kAccessDenied; }, "SCAN_AB12CD34$", "bob",
     5, 0, false},
    {"reading the folder's rights fails: the share goes again",
     [](auto&, auto& b, auto&) { b.fail["has_entry"] = kGenFailure; }, "SCAN_AB12CD34$", "bob", 5,
     0, false},
    {"the user has an entry already: the list stays as it is",
     [](auto&, auto& b, auto& p) {
         // The back end keys its rights by device and inode, so the entry belongs to the folder
         // itself and not to a spelling of its path.
         struct stat st;
         ::stat(p.c_str(), &st);
         // A search entry is enough to count as an entry. The share is still added, but the full
         // right is not, hence one share and false.
         b.rights[{st.st_dev, st.st_ino}].search.insert(4200);
     },
     "SCAN_AB12CD34$", "bob", 0, 1, false},
    // Refusals: nothing is listed, added or given.
    {"symlinked folder",
     [](RecordingFixture& f, auto&, auto& p) {
         // The target is the caller's own folder, which would be accepted by its real path. The
         // link alone causes the refusal.
         const std::string link = f.root.file("link");
         ::symlink(p.c_str(), link.c_str());
         p = link;
     },
     "SCAN_AB12CD34$", "bob", 5, 0, false},
    {"folder under a symlinked parent",
     [](RecordingFixture& f, auto&, auto& p) {
         // The last part of via/inner is a real folder of the caller's. Looking at the final
         // component alone would miss the link, so this case needs every part of the path checked.
         f.MakeFolder("real/inner");
         const std::string link = f.root.file("via");
         ::symlink(f.root.file("real").c_str(), link.c_str());
         p = link + "/inner";
     },
     "SCAN_AB12CD34$", "bob", 5, 0, false},
    {"another user's folder",
     [](RecordingFixture& f, auto&, auto& p) { p = f.MakeFolder("foreign", 4200); },
     "SCAN_AB12CD34$", "bob", 5, 0, false},
    {"a path with ..", [](auto&, auto&, auto& p) { p += "/../scans"; }, "SCAN_AB12CD34$", "bob", 5,
     0, false},
    {"a relative path", [](auto&, auto&, auto& p) { p = "scans"; }, "SCAN_AB12CD34$", "bob", 5, 0,
     false},
    {"a missing folder", [](auto&, auto&, auto& p) { p += "/missing"; }, "SCAN_AB12CD34$", "bob", 5,
     0, false},
    {"share name with a leading -", [](auto&, auto&, auto&) {}, "-x", "bob", 4, 0, false},
    {"share name with %", [](auto&, auto&, auto&) {}, "a%b", "bob", 4, 0, false},
    {"share name of 81 characters", [](auto&, auto&, auto&) {},
     "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", "bob", 4,
     0, false},
    {"share name with a newline", [](auto&, auto&, auto&) {}, "SCAN\nx", "bob", 4, 0, false},
    {"user root", [](auto&, auto&, auto&) {}, "SCAN_AB12CD34$", "root", 3, 0, false},
    {"a system account not made here", [](auto&, auto&, auto&) {}, "SCAN_AB12CD34$", "daemon", 3, 0,
     false},
    {"a user name with a newline", [](auto&, auto&, auto&) {}, "SCAN_AB12CD34$", "bob\nroot", 3, 0,
     false},
    // Samba's own sections would be made as usershares nobody can reach.
    {"share name IPC$", [](auto&, auto&, auto&) {}, "IPC$", "bob", 4, 0, false},
    {"share name homes", [](auto&, auto&, auto&) {}, "homes", "bob", 4, 0, false},
    {"share name PRINTERS", [](auto&, auto&, auto&) {}, "PRINTERS", "bob", 4, 0, false},
    {"share name print$", [](auto&, auto&, auto&) {}, "print$", "bob", 4, 0, false},
    {"share name Global", [](auto&, auto&, auto&) {}, "Global", "bob", 4, 0, false},
};

// The cases are numbered by their place in the table, from /0 on, so the checks print c.what to
// tell which one failed. A case added in the middle shifts the numbers after it.
INSTANTIATE_TEST_SUITE_P(Cases, SetKyoyuCases, ::testing::ValuesIn(kSetCases));

// Guards the undo after a failed right. If the share stayed behind, the second call would find the
// same name on the same folder, answer 0 at once and leave bob without the right.
TEST_F(RecordingFixture, ARetryAfterAFailedRightGivesTheRight) {
    backend.fail["grant_folder"] = kAccessDenied;
    EXPECT_EQ(SetKyoyu(folder, "SCAN_AB12CD34$", "bob"), 5);
    EXPECT_TRUE(backend.shares.empty());
    backend.fail.clear();
    EXPECT_EQ(SetKyoyu(folder, "SCAN_AB12CD34$", "bob"), 0);
    EXPECT_EQ(backend.shares.size(), 1u);
    EXPECT_TRUE(HasFull(folder, 4200));
}

TEST_F(RecordingFixture, TheCallersClosedFoldersOnTheWayLetTheUserPass) {
    // The parent comes first: made on the way to home/scans it would belong to the test's own user
    // and have another mode.
    const std::string home = MakeFolder("home", kCaller, 0700);
    const std::string inner = MakeFolder("home/scans");
    EXPECT_EQ(SetKyoyu(inner, "SCAN_AB12CD34$", "ZT_own1"), 0);
    // Mode 0700 shuts uid 995 out of home, so it gets the search right there and no more, while
    // the shared folder gets the full right. The test's root folder already lets others through
    // with 0711.
    EXPECT_TRUE(HasSearch(home, 995));
    EXPECT_FALSE(HasFull(home, 995));
    EXPECT_TRUE(HasFull(inner, 995));
}

// The inner folder is the caller's own and would be accepted elsewhere. The refusal comes from
// bob's 0700 parent, whose rights are not the caller's to change.
TEST_F(RecordingFixture, SomeoneElsesClosedFolderOnTheWayRefusesBeforeAnythingChanges) {
    MakeFolder("closed", 4200, 0700);
    const std::string inner = MakeFolder("closed/scans");
    EXPECT_EQ(SetKyoyu(inner, "SCAN_AB12CD34$", "ZT_own1"), 5);
    EXPECT_TRUE(backend.shares.empty());
    // An empty log shows that the way is checked before the first change, rather than undone after
    // it.
    EXPECT_TRUE(backend.log.empty());
}

TEST_F(RecordingFixture, AFailedPassThroughTakesTheShareAndTheFolderRightAway) {
    // The call makes home2 closed and yields its path; the folder scans inside it exists only
    // after the next line.
    const std::string inner = MakeFolder("home2", kCaller, 0700) + "/scans";
    MakeFolder("home2/scans");
    // Only the pass through home2 fails here. Neither the share nor the full right on the inner
    // folder may outlast the call, so an earlier step that succeeded has to be taken back.
    backend.fail["grant_search"] = kGenFailure;
    EXPECT_EQ(SetKyoyu(inner, "SCAN_AB12CD34$", "ZT_own1"), 5);
    EXPECT_TRUE(backend.shares.empty());
    EXPECT_FALSE(HasFull(inner, 995));
}

TEST_F(RecordingFixture, SystemFoldersAreRefusedEvenToRoot) {
    // Root is the usual owner of these folders, so ownership cannot be what refuses them. They
    // have to be refused for what they are.
    env.set("PKEXEC_UID", "0");
    for (const char* p : {"/etc", "/usr/share", "/", "/home", "/tmp", "/var/lib"}) {
        EXPECT_EQ(SetKyoyu(p, "SCAN_AB12CD34$", "bob"), 5) << p;
    }
    EXPECT_TRUE(backend.log.empty());
}

TEST_F(RecordingFixture, AnUnreadableCallerIsRefused) {
    // The text begins like a number but is not one as a whole. The answer is the folder code 5,
    // and the back end logs nothing.
    env.set("PKEXEC_UID", "12x");
    EXPECT_EQ(SetKyoyu(folder, "SCAN_AB12CD34$", "bob"), 5);
    EXPECT_TRUE(backend.log.empty());
}

// ClearKyoyu: each case names the server, the user and what is left.
struct ClearCase {
    const char* what;
    const char* server;
    const char* user;
    // The back end step that is made to fail, as a key of backend.fail; empty when nothing fails.
    const char* fail_step;
    short code;
    bool share_left;
    // Whether bob keeps his full right on the folder after the share has been ended.
    bool right_left;
};

class ClearKyoyuCases : public RecordingFixture, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(ClearKyoyuCases, AnswersAndLeaves) {
    const ClearCase& c = GetParam();
    // The share is made before the failure is set, so the failure can only hit ClearKyoyu.
    ASSERT_EQ(SetKyoyu(folder, "SCAN_AB12CD34$", "bob"), 0);
    ASSERT_TRUE(HasFull(folder, 4200));
    // An empty name means no failure; without this test an entry under the empty key would be
    // added.
    if (c.fail_step[0])
        backend.fail[c.fail_step] = kGenFailure;
    // The name is given in lower case although the share was made in upper case, so every row also
    // covers finding it regardless of case.
    EXPECT_EQ(ClearKyoyu(c.server, "scan_ab12cd34$", c.user), c.code) << c.what;
    EXPECT_EQ(!backend.shares.empty(), c.share_left) << c.what;
    EXPECT_EQ(HasFull(folder, 4200), c.right_left) << c.what;
}

// Code 6 means the share was not deleted, 7 that the part for the user failed. The share goes
// first: for root, or when remove_entry fails, the answer is 7 with the share gone and bob's right
// still there. When delete_share fails, the right is not touched. For another server nothing
// changes, and the code is 7 with a user and 0 without one.
const ClearCase kClearCases[] = {
    {"by the SMB name", "kvhost", "bob", "", 0, false, false},
    {"by the host's first address", "127.0.1.1", "bob", "", 0, false, false},
    {"by a LAN address of an interface", "192.0.2.10", "bob", "", 0, false, false},
    {"by the loopback address", "127.0.0.1", "bob", "", 0, false, false},
    {"another server with a user: nothing deleted", "otherhost", "bob", "", 7, true, true},
    {"another server without a user", "otherhost", "", "", 0, true, true},
    {"empty user: the share only", "KVHOST", "", "", 0, false, true},
    {"Administrator in any case", "KVHOST", "ADMINISTRATOR", "", 7, false, true},
    {"root", "KVHOST", "root", "", 7, false, true},
    {"the caller", "KVHOST", "Alice", "", 7, false, true},
    {"an unknown user", "KVHOST", "carol", "", 7, false, true},
    {"deleting fails", "KVHOST", "bob", "delete_share", 6, true, true},
    {"removing the right fails", "KVHOST", "bob", "remove_entry", 7, false, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, ClearKyoyuCases, ::testing::ValuesIn(kClearCases));

TEST_F(RecordingFixture, ClearKyoyuKeepsOtherPeoplesShares) {
    const std::string theirs = MakeFolder("theirs", 4200);
    // Put in directly and not through SetKyoyu, which would refuse a folder of bob's. It also
    // leaves no log entry, so the empty log below speaks for the ClearKyoyu calls alone.
    backend.shares.push_back({"THEIRS", theirs, ""});
    EXPECT_EQ(ClearKyoyu("KVHOST", "theirs", ""), 6);
    EXPECT_EQ(backend.shares.size(), 1u);
    // These break the rules for share names: a leading -, a % and a control character. They get
    // the same code 6 as a share that may not be deleted.
    for (const char* bad : {"-x", "a%b", "a\nb"})
        EXPECT_EQ(ClearKyoyu("KVHOST", bad, ""), 6) << bad;
    EXPECT_TRUE(backend.log.empty());
}

TEST_F(RecordingFixture, UsersAreMadeRecordedAndOnlyOwnOnesDeleted) {
    auto call_create = [&](const char* user, const char* pw, const char* comment) {
        auto u = kv::com::Bstr::from_utf8(user), p = kv::com::Bstr::from_utf8(pw),
             c = kv::com::Bstr::from_utf8(comment);
        return object->CreateUser(u.get(), p.get(), c.get());
    };
    auto call_delete = [&](const char* user) {
        auto u = kv::com::Bstr::from_utf8(user);
        return object->DeleteUser(u.get());
    };
    EXPECT_EQ(call_create("ZT_ab12CD34", "pw1", "Account for the scanner"), kv::com::S_OK);
    auto made = backend.find_user("ZT_ab12CD34");
    ASSERT_TRUE(made);
    // A record pairs the name with the uid, and both must match for the account to count as made
    // here.
    EXPECT_TRUE(IsOwnAccount("ZT_ab12CD34", made->uid));
    // Refused: an existing account, bad names, a password with a line break,
    // a comment that would split the account file's line.
    EXPECT_EQ(call_create("bob", "pw", ""), kv::com::S_FALSE);
    EXPECT_EQ(call_create("root", "pw", ""), kv::com::S_FALSE);
    EXPECT_EQ(call_create("-x", "pw", ""), kv::com::S_FALSE);
    // A user name has to start with a letter or an underscore, so the leading digit is refused.
    EXPECT_EQ(call_create("9lives", "pw", ""), kv::com::S_FALSE);
    EXPECT_EQ(call_create("ZT_new", "pw\nroot", ""), kv::com::S_FALSE);
    EXPECT_EQ(call_create("ZT_new", "pw", "a:b"), kv::com::S_FALSE);
    // Checked after both refusals for ZT_new: a bad password or comment must be noticed before the
    // account is made.
    EXPECT_FALSE(backend.find_user("ZT_new"));
    // This time the arguments are good and the back end fails, which the caller sees as the same
    // S_FALSE.
    backend.fail["add_user"] = kGenFailure;
    EXPECT_EQ(call_create("ZT_new", "pw", ""), kv::com::S_FALSE);
    backend.fail.clear();

    // None of these is recorded as made here: an ordinary user, two system accounts, the caller
    // and a name without an account. All get the same answer.
    for (const char* other : {"bob", "root", "daemon", "alice", "nobody_here"})
        EXPECT_EQ(call_delete(other), kv::com::S_FALSE) << other;
    EXPECT_TRUE(backend.find_user("bob") && backend.find_user("daemon"));
    // Another caller may not delete it.
    env.set("PKEXEC_UID", "4200");
    EXPECT_EQ(call_delete("ZT_ab12CD34"), kv::com::S_FALSE);
    EXPECT_TRUE(backend.find_user("ZT_ab12CD34"));
    // Back to the caller the account was made for. The same call now succeeds, so the refusal
    // before it was due to the caller alone.
    env.set("PKEXEC_UID", std::to_string(kCaller));
    EXPECT_EQ(call_delete("ZT_ab12CD34"), kv::com::S_OK);
    EXPECT_FALSE(backend.find_user("ZT_ab12CD34"));
    // The record has to go with the account. If it stayed, a later account that got the same name
    // and uid would count as made here.
    EXPECT_FALSE(IsOwnAccount("ZT_ab12CD34", made->uid));
}

// Another user's DeleteUser of the caller's scan account changes nothing:
// the account, its share, the rights and the records all stay. An account
// recorded without the caller it was made for cannot be deleted at all.
TEST_F(RecordingFixture, OnlyTheCallerAnAccountWasMadeForDeletesIt) {
    ASSERT_EQ(SetKyoyu(folder, "SCAN_AB12CD34$", "ZT_own1"), 0);
    // Taken after the share was made, so any entry beyond this count comes from the refused
    // deletions.
    const size_t log_before = backend.log.size();
    // Bob's uid and root's: being root does not replace being the caller the account was made for.
    for (const char* other : {"4200", "0"}) {
        env.set("PKEXEC_UID", other);
        EXPECT_EQ(DeleteUser("ZT_own1"), kv::com::S_FALSE) << other;
    }
    EXPECT_EQ(backend.log.size(), log_before) << backend.log.back();
    EXPECT_TRUE(backend.find_user("ZT_own1"));
    EXPECT_EQ(backend.shares.size(), 1u);
    EXPECT_TRUE(HasFull(folder, 995));
    EXPECT_TRUE(IsOwnAccount("ZT_own1", 995));

    backend.add_account("ZT_old1", 996);
    kv::registry::Key accounts;
    ASSERT_EQ(kv::registry::create_key(kv::registry::Hive::local_machine,
                                       std::string(kv::netshare::kSettingsKey) + "\\Accounts",
                                       accounts),
              0);
    // Stores the uid alone, with no caller beside it. The number matches the account, so what
    // refuses the deletion below is the unknown caller.
    ASSERT_EQ(accounts.set("ZT_old1", kv::registry::Value::dword(996)), 0);
    env.set("PKEXEC_UID", std::to_string(kCaller));
    EXPECT_EQ(DeleteUser("ZT_old1"), kv::com::S_FALSE);
    EXPECT_TRUE(backend.find_user("ZT_old1"));
    // The right caller can still delete the account, so the refused attempts did not damage its
    // record.
    EXPECT_EQ(DeleteUser("ZT_own1"), kv::com::S_OK);
    EXPECT_FALSE(backend.find_user("ZT_own1"));
}

// The entries the server gives a scan account go with the last share that
// needs them, or with the account; until then they stay. Each case runs
// its steps for the account ZT_own1 (uid 995) and names the rights it has
// afterwards on each folder.
struct EntriesCase {
    // Printed with each failed check. A text that starts with dots continues the row before it.
    const char* what;
    struct Step {
        char
            op; // 's' SetKyoyu, 'c' ClearKyoyu with the account, 'C' without a user, 'd' DeleteUser
        // Relative to the test's root folder and read for 's' alone. The share name is unused by
        // 'd', which leaves both empty.
        const char* folder;
        const char* share;
    };
    std::vector<Step> steps;
    struct Rights {
        const char* folder;
        // Each flag stands for an entry of its own kind: a folder with the full right has search
        // false unless it was also given a search entry.
        bool full, search;
    };
    std::vector<Rights> after;
};

class EntriesCases : public RecordingFixture, public ::testing::WithParamInterface<EntriesCase> {};

TEST_P(EntriesCases, GoWithTheirLastShare) {
    const EntriesCase& c = GetParam();
    // Closed, so each share below it needs a search entry here. It is made before its subfolders,
    // and home/a before home/a/deeper, so that every one of them gets the caller as owner.
    MakeFolder("home", kCaller, 0700);
    for (const char* inner : {"home/a", "home/b", "home/a/deeper"})
        MakeFolder(inner);
    for (const auto& step : c.steps) {
        // Names the step in a failure, for example "s S1". The assertions stop at the first step
        // that fails, since the later ones build on it.
        SCOPED_TRACE(std::string(1, step.op) + " " + step.share);
        switch (step.op) {
        case 's':
            ASSERT_EQ(SetKyoyu(root.file(step.folder), step.share, "ZT_own1"), 0);
            break;
        case 'c':
            ASSERT_EQ(ClearKyoyu("KVHOST", step.share, "ZT_own1"), 0);
            break;
        case 'C':
            ASSERT_EQ(ClearKyoyu("KVHOST", step.share, ""), 0);
            break;
        default:
            ASSERT_EQ(DeleteUser("ZT_own1"), kv::com::S_OK);
            break;
        }
    }
    // Checks just the folders the row lists.
    for (const auto& r : c.after) {
        EXPECT_EQ(HasFull(root.file(r.folder), 995), r.full) << c.what << ": " << r.folder;
        EXPECT_EQ(HasSearch(root.file(r.folder), 995), r.search) << c.what << ": " << r.folder;
    }
}

// In the first row S1 gives uid 995 the full right on home/a and a search entry on home, and S2
// adds the full right on home/b. Ending S1 takes home/a's entry, but home's stays because S2 still
// passes through it. In the nested row S2 lies inside home/a, so ending S1 keeps the entry there,
// and keeps it as full rather than cutting it down to search. In the last row the entries left by
// 'C' are still tied to the name S1, so the next 'c' for that name clears home/a along with
// home/b.
const EntriesCase kEntriesCases[] = {
    {"two shares under one closed folder: its pass stays for the other",
     {{'s', "home/a", "S1"}, {'s', "home/b", "S2"}, {'c', "", "s1"}},
     {{"home", false, true}, {"home/a", false, false}, {"home/b", true, false}}},
    {"... and goes with the last of them",
     {{'s', "home/a", "S1"}, {'s', "home/b", "S2"}, {'c', "", "S1"}, {'c', "", "S2"}},
     {{"home", false, false}, {"home/a", false, false}, {"home/b", false, false}}},
    {"one folder under two names: its right stays for the other",
     {{'s', "home/a", "S1"}, {'s', "home/a", "S2"}, {'c', "", "S2"}},
     {{"home", false, true}, {"home/a", true, false}}},
    {"... and goes with the last name",
     {{'s', "home/a", "S1"}, {'s', "home/a", "S2"}, {'c', "", "S2"}, {'c', "", "S1"}},
     {{"home", false, false}, {"home/a", false, false}}},
    {"a share inside another's folder keeps the way through it",
     {{'s', "home/a", "S1"}, {'s', "home/a/deeper", "S2"}, {'c', "", "S1"}},
     {{"home", false, true}, {"home/a", true, false}, {"home/a/deeper", true, false}}},
    {"the account deleted: none of its entries stays",
     {{'s', "home/a", "S1"}, {'s', "home/b", "S2"}, {'s', "scans", "S3"}, {'d', "", ""}},
     {{"home", false, false},
      {"home/a", false, false},
      {"home/b", false, false},
      {"scans", false, false}}},
    {"a share ended without a user keeps its entries until the account goes",
     {{'s', "home/a", "S1"}, {'C', "", "S1"}},
     {{"home", false, true}, {"home/a", true, false}}},
    {"... and they go with the account",
     {{'s', "home/a", "S1"}, {'C', "", "S1"}, {'d', "", ""}},
     {{"home", false, false}, {"home/a", false, false}}},
    {"... or with the same name shared and ended again",
     {{'s', "home/a", "S1"}, {'C', "", "S1"}, {'s', "home/b", "S1"}, {'c', "", "S1"}},
     {{"home", false, false}, {"home/a", false, false}, {"home/b", false, false}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, EntriesCases, ::testing::ValuesIn(kEntriesCases));

TEST_F(RecordingFixture, ARecordedNameWithAnotherNumberIsNotOwn) {
    // The account was deleted and its name reused by someone else's account.
    backend.add_account("ZT_own1", 1);
    // The record says 995 and the account now has uid 1, so the pair no longer matches and the
    // account is treated like any system account. An ordinary uid such as bob's would be accepted
    // without a record and prove nothing.
    EXPECT_EQ(SetKyoyu(folder, "SCAN_AB12CD34$", "ZT_own1"), 3);
}

} // namespace
} // namespace brantholm::test
