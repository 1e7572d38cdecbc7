// The computer's own side of the share seam over the recording back end:
// the in-process share steps and their messages, the share functions that
// read the computer, and the elevated client over a moniker that refuses.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "AddressBook/model/utf16.h"
#include "AddressBook/share/share_system.h"
#include "platform/netshare/recording_backend.h"
#include "platform/registry/registry.h"
#include "sharing/easy_setting.h"
#include "sharing/own_accounts.h"
#include "tests/support/adr_string_source.h"
#include "tests/support/recording_prompt.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using kv::com::HRESULT;

// Drives CLocalShareSystem over a recording back end, with the registry directory and the prompts
// redirected for each test. LocalShares prepares two accounts and one folder, and its tests call
// the system, then judge it by return value, by the prompts shown and by the back end's log and
// lists. ElevatedClient adds a second system whose binder refuses or creates the object in this
// process. Both systems write to the same back end, so one log shows what either did.
constexpr uid_t kCaller = 4100;
const std::u16string kUser = u"ZT_ab12CD34";

class LocalShares : public ::testing::Test {
protected:
    void SetUp() override {
        env_.set("KV_REGISTRY_DIR", registry_.path());
        // pkexec passes the invoking user's id in this variable. It has to agree with the uid
        // given to alice and with the owner of the folder below.
        env_.set("PKEXEC_UID", std::to_string(kCaller));
        env_.unset("KV_PROMPT_SCRIPT");
        ::chmod(root_.path().c_str(), 0711);
        backend_.add_account("alice", kCaller);
        backend_.add_account(Utf16ToUtf8(kUser), 4300);
        folder_ = root_.file("scans");
        std::filesystem::create_directories(folder_);
        // Giving a folder to another uid needs root. If it fails, the fatal assertion in SetUp
        // keeps the test body from running.
        ASSERT_EQ(::chown(folder_.c_str(), kCaller, kCaller), 0);
    }
    std::vector<uint32_t> Shown() const {
        std::vector<uint32_t> ids;
        for (const kv::ui::Prompt& p : prompt_->shown)
            ids.push_back(p.message_id);
        return ids;
    }
    // Searching backwards from position 0 can match only at the start of a line, so this is a
    // prefix test: "delete_share" matches whatever arguments follow it.
    bool Logged(const std::string& start) const {
        for (const std::string& line : backend_.log)
            if (line.rfind(start, 0) == 0)
                return true;
        return false;
    }

    kv::test::TempDir registry_{"kvlocalreg"};
    kv::test::TempDir root_{"kvlocalshare"};
    kv::test::ScopedEnv env_;
    kv::test::ScopedStringSource strings_;
    kv::test::ScopedRecordingPrompt prompt_;
    kv::netshare::RecordingBackend backend_;
    // Holds a pointer to backend_, so it must stay declared after it: built later and destroyed
    // earlier.
    CLocalShareSystem system_{&backend_};
    std::string folder_;
};

TEST_F(LocalShares, ShareFolderSharesForTheUserAndReportsAFailure) {
    const std::u16string folder = Utf8ToUtf16(folder_);
    EXPECT_EQ(system_.ShareFolder(folder, u"SCAN_A$", kUser, u"secret"), 0);
    EXPECT_TRUE(Logged("add_share SCAN_A$"));
    EXPECT_EQ(system_.GetShareNameOfPath(folder), u"SCAN_A$");
    // A trailing slash must not hide the share, so both spellings of the folder give the same
    // name.
    EXPECT_EQ(system_.GetShareNameOfPath(folder + u"/"), u"SCAN_A$");
    // The same share again is no failure.
    EXPECT_EQ(system_.ShareFolder(folder, u"scan_a$", kUser, u"secret"), 0);
    EXPECT_TRUE(Shown().empty());

    // Each row spoils one argument: first a share name that begins with a hyphen, for a known
    // account, then an ordinary name for an account that SetUp never added.
    const struct {
        std::u16string share, user;
    } failing[] = {{u"-x", kUser}, {u"SCAN_B$", u"ZT_nobody0"}};
    for (const auto& c : failing) {
        SCOPED_TRACE(Utf16ToUtf8(c.share));
        prompt_->shown.clear();
        EXPECT_EQ(system_.ShareFolder(folder, c.share, c.user, u"secret"), -1);
        EXPECT_EQ(Shown(), std::vector<uint32_t>{11319});
    }
    // The password went into every call above, those that succeeded and those that failed, so the
    // whole log is searched for it.
    for (const std::string& line : backend_.log)
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
}

// Only this computer's shares are removed; another computer's share is no
// success, a share already gone is.
TEST_F(LocalShares, UnshareFolderAnswersForThisComputerOnly) {
    const std::u16string folder = Utf8ToUtf16(folder_);
    ASSERT_EQ(system_.ShareFolder(folder, u"SCAN_A$", kUser, u""), 0);
    // Drops the lines written while sharing, so that the check for "delete_share" speaks only of
    // the unshare call that follows.
    backend_.log.clear();

    EXPECT_EQ(system_.UnshareFolder(u"FILESERVER", u"SCAN_A$", kUser, 1), -1);
    EXPECT_EQ(Shown(), std::vector<uint32_t>{11332});
    EXPECT_FALSE(Logged("delete_share"));
    EXPECT_EQ(system_.GetShareNameOfPath(folder), u"SCAN_A$");

    // The order of the rows matters. The first removes SCAN_A$, and the later ones find it gone
    // and must still return 0. The last two name this computer by address instead of by name.
    const struct {
        std::u16string computer, user;
        int32_t message;
        std::vector<uint32_t> shown;
    } cases[] = {
        {u"kvhost", kUser, 1, {11409}},        // removed
        {u"KVHOST", kUser, 1, {11409}},        // gone already
        {u"KVHOST", kUser, 0, {}},             // no message asked for
        {u"127.0.0.1", u"", 1, {}},            // no user: no message
        {u"192.0.2.10", u"alice", 1, {11409}}, // the caller's own entry is kept
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.computer));
        prompt_->shown.clear();
        EXPECT_EQ(system_.UnshareFolder(c.computer, u"SCAN_A$", c.user, c.message), 0);
        EXPECT_EQ(Shown(), c.shown);
    }
    EXPECT_EQ(system_.GetShareNameOfPath(folder), u"");

    // A share that exists but cannot be deleted is a failure, unlike one already gone. The failure
    // can be set before sharing because ShareFolder still has to return 0 with it in place.
    backend_.fail["delete_share"] = 5;
    ASSERT_EQ(system_.ShareFolder(folder, u"SCAN_C$", kUser, u""), 0);
    prompt_->shown.clear();
    EXPECT_EQ(system_.UnshareFolder(u"KVHOST", u"SCAN_C$", kUser, 1), -1);
    EXPECT_EQ(Shown(), std::vector<uint32_t>{11332});
}

TEST_F(LocalShares, CreateScanServiceUserMakesTheAccountOnce) {
    EXPECT_EQ(system_.CreateScanServiceUser(u"ZT_new00001", u"Pw0123456789ab"), 0);
    EXPECT_TRUE(system_.AccountExists(u"root")); // the computer's own, not the back end's
    // Fatal on purpose, since the next check dereferences the result.
    ASSERT_TRUE(backend_.find_user("ZT_new00001"));
    EXPECT_EQ(backend_.find_user("ZT_new00001")->comment,
              "Account for the scanner to save the scanned images to PC");
    EXPECT_EQ(system_.CreateScanServiceUser(u"ZT_new00001", u"Pw0123456789ab"), -1);
    // One id after two calls: the first call showed nothing, and only the repeated name brought a
    // message.
    EXPECT_EQ(Shown(), std::vector<uint32_t>{11318});
}

TEST_F(LocalShares, TheComputerAndItsShareNames) {
    EXPECT_EQ(system_.GetLocalComputerName(), u"KVHOST");
    EXPECT_TRUE(system_.IsLocalServer(u"kvHost"));
    EXPECT_FALSE(system_.IsLocalServer(u"FILESERVER"));
    ASSERT_EQ(system_.ShareFolder(Utf8ToUtf16(folder_), u"SCAN_A$", kUser, u""), 0);
    // The share name is matched without regard to case, while a different computer name gives an
    // empty path.
    EXPECT_EQ(system_.GetLocalSharePath(u"KVHOST", u"scan_a$"), Utf8ToUtf16(folder_));
    EXPECT_EQ(system_.GetLocalSharePath(u"FILESERVER", u"SCAN_A$"), u"");

    // Every draw 0 gives the taken name only: none is left.
    system_.m_Random = [](uint32_t) { return 0u; };
    // Entered straight into the back end's list, without ShareFolder, because only the name has to
    // be taken.
    backend_.shares.push_back({"SCAN_AAAAAAAA$", folder_, ""});
    EXPECT_EQ(system_.GenerateShareName(), u"");
    system_.m_Random = DefaultRandomSource();
    // Fourteen characters: "SCAN_" is 5, the random letters are 8 and the closing "$" is 1.
    EXPECT_EQ(system_.GenerateShareName().size(), 14u);
    // When the shares cannot be listed, no name can be known to be free, so the result is empty.
    backend_.fail["list"] = 5;
    EXPECT_EQ(system_.GenerateShareName(), u"");
    EXPECT_FALSE(system_.CanShareWithUserAccess());
}

// Simple file sharing ("forceguest" 1) outside a domain gives every share
// to the guest: no share for one user then.
TEST_F(LocalShares, ForceGuestOutsideADomainRefusesOneUserShares) {
    const std::string conf = root_.file("smb.conf");
    std::ofstream(conf) << "[global]\n   security = user\n";
    // Points the domain check at this file. The same system object sees each later rewrite, so the
    // settings must be read again at each call and not kept.
    system_.m_strSmbConf = conf;
    EXPECT_TRUE(system_.CanShareWithUserAccess()); // no key: as if off
    kv::registry::Key lsa;
    // The key is created under the temporary directory that SetUp put in KV_REGISTRY_DIR.
    ASSERT_EQ(kv::registry::create_key(kv::registry::Hive::local_machine,
                                       "SYSTEM\\CurrentControlSet\\Control\\Lsa", lsa),
              kv::registry::kSuccess);
    ASSERT_EQ(lsa.set("forceguest", kv::registry::Value::dword(1)), kv::registry::kSuccess);
    EXPECT_FALSE(system_.IsDomainMember());
    EXPECT_FALSE(system_.CanShareWithUserAccess());
    // The temporary stream closes at the end of the statement, so the new text is on disk before
    // the next check reads it.
    std::ofstream(conf) << "[global]\n   security = ads\n   realm = EXAMPLE.TEST\n";
    EXPECT_TRUE(system_.IsDomainMember());
    EXPECT_TRUE(system_.CanShareWithUserAccess());
    // With forceguest 0 a computer outside a domain may share for one user again, so it takes both
    // conditions together to refuse.
    ASSERT_EQ(lsa.set("forceguest", kv::registry::Value::dword(0)), kv::registry::kSuccess);
    std::ofstream(conf) << "[global]\n   security = user\n";
    EXPECT_TRUE(system_.CanShareWithUserAccess());
}

// The elevation moniker as a test binds it: refused first, then an object
// that works in this process over the recording back end.
class ElevatedClient : public LocalShares {
protected:
    // The binder captures this and uses the members declared before elevated_, which are therefore
    // initialised before the system that holds the binder.
    ElevatedClient()
        : elevated_(&backend_, [this](const char16_t* name, kv::com::BIND_OPTS3* options,
                                      const kv::com::IID& iid, void** object) {
              // Recorded before the refusal is decided, so refused attempts count in binds_ as
              // well.
              ++binds_;
              names_.push_back(name);
              context_ = options->dwClassContext;
              owner_ = options->hwnd;
              if (refuse_)
                  return kv::com::HRESULT_CANCELLED;
              // The object works on backend_, which is how calls through the interface end up in
              // the log the tests read.
              return brantholm::CEasySetting::CreateInstance(nullptr, &backend_, iid, object);
          }) {}

    bool refuse_ = true;
    int binds_ = 0;
    std::vector<std::u16string> names_;
    kv::com::DWORD context_ = 0;
    void* owner_ = nullptr;
    CLocalShareSystem elevated_;
    // Keeps the bound object from one call to the next. Null means that the next call has to bind.
    std::unique_ptr<CEasySetting> place_;
};

TEST_F(ElevatedClient, ARefusedPromptFailsEachCallAndTheNextCallAsksAgain) {
    // Only its address is used, as an owner window that can be recognised when it reaches the
    // binder.
    int owner = 0;
    const std::u16string folder = Utf8ToUtf16(folder_);
    // The answers differ in sense: CallCreateUser gives 1 for success and 0 for failure, while the
    // other two give 0 for success and 1 for this failure.
    EXPECT_EQ(CallCreateUser(elevated_, u"ZT_new00002", u"Pw0123456789ab", u"c", place_, &owner),
              0);
    EXPECT_EQ(CallSetKyoyu(elevated_, folder, u"SCAN_A$", kUser, u"pw", u"r", place_, &owner), 1);
    EXPECT_EQ(CallClearKyoyu(elevated_, u"KVHOST", u"SCAN_A$", kUser, place_, &owner), 1);
    // A refusal leaves place_ empty, so each of the three calls asks anew.
    EXPECT_EQ(binds_, 3);
    EXPECT_EQ(place_, nullptr);
    ASSERT_FALSE(names_.empty());
    EXPECT_EQ(names_[0], u"Elevation:Administrator!new:{59B3414D-EC3A-43B4-B0AB-E4573950D254}");
    EXPECT_EQ(context_, kv::com::CLSCTX_LOCAL_SERVER);
    EXPECT_EQ(owner_, &owner);
    EXPECT_TRUE(backend_.log.empty());

    // Consent given once: one object for every later call.
    refuse_ = false;
    EXPECT_EQ(CallCreateUser(elevated_, u"ZT_new00002", u"Pw0123456789ab", u"c", place_, &owner),
              1);
    EXPECT_EQ(CallSetKyoyu(elevated_, folder, u"SCAN_A$", kUser, u"pw", u"r", place_, &owner), 0);
    EXPECT_EQ(CallClearKyoyu(elevated_, u"KVHOST", u"SCAN_A$", kUser, place_, &owner), 0);
    // Three refused binds plus one granted. The second and third calls found the object in place_
    // and did not bind.
    EXPECT_EQ(binds_, 4);
    EXPECT_NE(place_, nullptr);
    for (const std::string& line : backend_.log)
        EXPECT_EQ(line.find("Pw0123456789ab"), std::string::npos) << line;
}

TEST_F(ElevatedClient, CreateElevatedEasySettingHandsBackTheBindersAnswer) {
    // Starts as a non-null address, never dereferenced, so that the check below can tell whether
    // the function cleared it.
    brantholm::IEasySetting* p = reinterpret_cast<brantholm::IEasySetting*>(&binds_);
    auto refusing = [](const char16_t*, kv::com::BIND_OPTS3*, const kv::com::IID&, void**) {
        return kv::com::HRESULT_CANCELLED;
    };
    EXPECT_EQ(CreateElevatedEasySetting(&p, nullptr, refusing), kv::com::HRESULT_CANCELLED);
    EXPECT_EQ(p, nullptr);
    // The binder would have answered HRESULT_CANCELLED, so E_POINTER shows that a null result
    // pointer gets its own answer.
    EXPECT_EQ(CreateElevatedEasySetting(nullptr, nullptr, refusing), kv::com::E_POINTER);
}

} // namespace
