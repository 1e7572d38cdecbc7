// The editor's own share steps against the real thing: what the wizard
// leaves in a server entry's share data, carried out in process (as root)
// through the computer's share functions over Samba, in a private namespace
// with a throw-away smbd on 127.0.0.1; checked with net, getfacl and
// smbclient.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <sstream>
#include <thread>

#include "AddressBook/model/adr_history.h"
#include "AddressBook/share/quillmere_shares.h"
#include "tests/support/adr_string_source.h"
#include "tests/support/background_process.h"
#include "tests/support/files.h"
#include "tests/support/private_namespace.h"
#include "tests/support/recording_prompt.h"
#include "tests/support/require_tools.h"
#include "tests/support/run_tool.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/throwaway_samba.h"
#include "tests/support/throwaway_samba_setting.h"

namespace {

using kv::test::run_tool;

// Carries one wizard share through CQuillmereShares and CLocalShareSystem, first ApplyShare and
// then RemoveShare, and inspects Samba and the folder after each. Samba must be prepared, its
// configuration named, smbd started and the folder made before the first share step. A setup error
// returns at once, while later checks add a line to a common text; an empty text is a pass.
// ArgvWatch runs beside ApplyShare only.
constexpr char kUser[] = "ZT_pe3rTest";
// Written again as a UTF-16 literal for m_strScanPassword. The two must stay equal, or the watch
// and smbclient would use a password the account does not have.
constexpr char kPassword[] = "Pw4scanner0AbC";
constexpr char16_t kShare[] = u"SCAN_PEER0001$";

// Watches every process's argument vector while it lives: whether the
// password ever showed in one (smbclient's own, which the test starts with
// it, excepted).
class ArgvWatch {
public:
    // The thread starts here, in the initialiser. thread_ is declared last so that both flags are
    // set up before Run reads them.
    ArgvWatch() : thread_([this] { Run(); }) {}
    // Destroying a thread that is still joinable ends the program, so an early exit has to stop it
    // too.
    ~ArgvWatch() { Stop(); }
    // May be called twice, as the destructor does after an explicit call: the second time there is
    // nothing to join. The answer is read after the join, when Run can no longer change it.
    bool Stop() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        return seen_;
    }

private:
    void Run() {
        while (!stop_) {
            // With an error code a failed directory read ends this pass only. An exception leaving
            // the thread function would end the program.
            std::error_code ec;
            for (auto it = std::filesystem::directory_iterator("/proc", ec);
                 !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
                const auto& e = *it;
                const std::string name = e.path().filename().string();
                // Process directories in /proc have names made of digits only; "self" or "meminfo"
                // is passed over.
                if (name.find_first_not_of("0123456789") != std::string::npos)
                    continue;
                std::string argv = kv::test::read_text(e.path().string() + "/cmdline");
                // The arguments in cmdline are separated by null characters, and the password is
                // looked for anywhere among them. Smbclient below passes user%password as an
                // argument, hence the exception.
                if (argv.find(kPassword) != std::string::npos &&
                    argv.find("smbclient") == std::string::npos)
                    seen_ = true;
            }
        }
    }
    std::atomic<bool> stop_{false};
    std::atomic<bool> seen_{false};
    std::thread thread_;
};

std::string Smbclient(const std::string& password, const std::string& command,
                      const std::string& conf, const std::string& cwd) {
    kv::test::ToolOptions options;
    // The local file of a "put" is looked up in this directory.
    options.cwd = cwd;
    auto r = run_tool({"smbclient", "//127.0.0.1/SCAN_PEER0001$", "-p",
                       std::to_string(kv::test::kThrowawaySmbPort), "-s", conf, "-U",
                       std::string(kUser) + "%" + password, "-c", command},
                      options);
    // Exit code, output and errors go into one string, so a caller can search for a status name
    // whichever stream it came on and print it all on failure.
    return "exit " + std::to_string(r.exit_code) + "\n" + r.out + r.err;
}

TEST(EditorSambaPeer, AWizardShareIsMadeForTheScanUserAndEndedAgain) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root (private namespaces, accounts, smbd)";
    REQUIRE_TOOLS("smbd", "smbclient", "net", "pdbedit", "smbpasswd", "testparm", "getfacl",
                  "useradd");
    kv::test::TempDir temp("kvedshare");
    const std::string failures = kv::test::run_in_private_namespace([&]() -> std::string {
        std::ostringstream bad;
        // Notes a failure and carries on, so one run can report several failed checks.
        auto expect = [&](bool ok, const std::string& what) {
            if (!ok)
                bad << what << "\n";
        };
        const std::string base = temp.path();
        const std::string conf = base + "/smb.conf";
        kv::test::ScopedEnv env;
        uid_t caller = 0;
        if (std::string e = kv::test::PrepareThrowawaySamba(base, env, caller); !e.empty())
            return e;
        env.unset("KV_PROMPT_SCRIPT");
        if (std::string e = kv::test::NameThrowawaySmbConf(conf); !e.empty())
            return e;
        // Filled by the start function and kept until the lambda ends, because the smbclient
        // checks need the server running.
        std::optional<kv::test::BackgroundProcess> smbd;
        if (std::string e = kv::test::StartThrowawaySmbd(base, smbd); !e.empty())
            return e;

        std::string folder;
        if (std::string e = kv::test::MakeThrowawayScanFolder(base, caller, folder); !e.empty())
            return e;

        kv::test::ScopedStringSource strings;
        kv::test::ScopedRecordingPrompt prompt;
        CLocalShareSystem system;
        CAdrHistory history;
        CQuillmereShares shares(history, system);
        // Selects the in-process path, so the steps run with this process's own root rights and no
        // elevated object is bound.
        shares.m_bElevate = 0;
        shares.m_strScanUser = u"ZT_pe3rTest";
        shares.m_strScanPassword = u"Pw4scanner0AbC";

        // As the wizard's Finish leaves it.
        CAdrShareData s;
        s.m_nServerId = 1;
        s.m_bAutoShare = 1;
        // Asks ApplyShare to make the scan user, which m_nScanUser confirms afterwards.
        s.m_bCreateUser = 1;
        s.m_strComputerName = system.GetLocalComputerName();
        s.m_strShareName = kShare;
        // Widens the path byte by byte, which is right for ASCII paths only.
        s.m_strLocalFolder = std::u16string(folder.begin(), folder.end());
        s.m_strUserName = shares.m_strScanUser;
        s.m_strPassword = shares.m_strScanPassword;
        expect(s.m_strComputerName == u"KVPEERTEST", "the SMB name");
        // Built in place because its atomics and thread rule out copying. It starts just before
        // ApplyShare and is stopped straight after it, so it covers the account and share steps.
        std::optional<ArgvWatch> watch(std::in_place);
        expect(shares.ApplyShare(s) == 1, "ApplyShare");
        expect(!watch->Stop(), "the password in an argument vector");
        watch.reset();
        expect(shares.m_nScanUser == 1, "scan user made");
        expect(s.m_bShared == 1, "shared mark");
        // Kept for comparison: after the refused remote removal the listing must be identical.
        const std::string info = run_tool({"net", "-s", conf, "usershare", "info", "--long"}).out;
        expect(info.find("path=" + folder) != std::string::npos, "usershare:\n" + info);
        expect(info.find("comment=Sharing for the scanner to save the scanned images to PC") !=
                   std::string::npos,
               "remark:\n" + info);
        // With -p getfacl keeps the leading slash of the path and prints no notice about removing
        // it.
        const std::string acl = run_tool({"getfacl", "-p", folder}).out;
        expect(acl.find(std::string("user:") + kUser + ":rwx") != std::string::npos,
               "access entry:\n" + acl);
        // The upload is judged by the file in the shared folder, which proves that the scan user
        // can log in and write there. The client's output serves only as the failure text.
        const std::string put = Smbclient(kPassword, "put f page.txt", conf, base);
        expect(std::filesystem::exists(folder + "/page.txt"), "page written:\n" + put);
        expect(system.GetShareNameOfPath(s.m_strLocalFolder) == kShare, "share of the folder");

        // Another computer's share is not this computer's to end.
        CAdrShareData remote(&s);
        // Only the computer name differs from the share just made, so nothing else can explain the
        // refusal.
        remote.m_strComputerName = u"elsewhere.invalid";
        expect(shares.RemoveShare(remote) == 0 && remote.m_bShared == 1, "remote share kept");
        expect(run_tool({"net", "-s", conf, "usershare", "info", "--long"}).out == info,
               "the share changed");

        expect(shares.RemoveShare(s) == 1 && s.m_bShared == 0, "RemoveShare");
        // This status means that no such share exists. A refused login would give a different one,
        // so the check does not pass merely because the account stopped working.
        expect(Smbclient(kPassword, "ls", conf, base).find("NT_STATUS_BAD_NETWORK_NAME") !=
                   std::string::npos,
               "share gone");
        const std::string after = run_tool({"getfacl", "-p", folder}).out;
        // Searched without the rights, so an entry left with fewer permissions would be found as
        // well.
        expect(after.find(std::string("user:") + kUser) == std::string::npos,
               "entries gone:\n" + after);
        std::vector<uint32_t> shown;
        for (const kv::ui::Prompt& p : prompt->shown)
            shown.push_back(p.message_id);
        // In order: 11332 from the remote share that was kept, 11409 from the real removal.
        // ApplyShare succeeded and added none.
        expect(shown == std::vector<uint32_t>({11332, 11409}), "messages");
        // The password never reached a message or an argument vector.
        for (const kv::ui::Prompt& p : prompt->shown)
            expect(p.text.find(kPassword) == std::string::npos, "password in a message");
        return bad.str();
    });
    // Compared with an empty string so that the collected failure lines are printed in the test
    // report.
    EXPECT_EQ(failures, "");
}

} // namespace
