// The built editor, run as root beside a throw-away Samba, as a user sets up
// scanning to a folder of this computer: a server entry made with the
// wizard's Auto Share and saved to the device shares the folder for a new
// scan user; deleting the entry and saving again ends the share. Checked
// with net, getfacl, smbclient and the device's own dump.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

#include "AddressBook/ui/tests/ui_test_support.h"
#include "tests/support/background_process.h"
#include "tests/support/device/device_fixture.h"
#include "tests/support/files.h"
#include "tests/support/private_display.h"
#include "tests/support/private_namespace.h"
#include "tests/support/require_tools.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"
#include "tests/support/throwaway_samba.h"
#include "tests/support/throwaway_samba_setting.h"
#include "tests/support/user_folder.h"
#include "tests/support/x_desktop.h"

namespace {

using kv::test::Json;
using kv::test::run_tool;
using kv::test::Xdo;
using namespace std::chrono_literals;

using kv::test::XdoKeys;

// An editor under AddressSanitizer, started beside the rest of the test
// run, can take well over half a minute to show a window.
std::string WaitForWindow(const std::string& name) {
    return kv::test::WaitForWindowNamed(name, 180s);
}

// Outside the test framework (the body runs in a forked child): the
// device's book, or null when kvdevice fails.
Json DeviceBook() {
    const auto r = run_tool({kv::test::DeviceFixture::KvdeviceTool(), "dump", "--book"});
    return r.ok() ? Json::parse(r.out, nullptr, false) : Json();
}

size_t Servers(const Json& book) {
    return book.is_object() && book.contains("server") ? book["server"].size() : 0u;
}

class QuillmereShareE2E : public kv::test::DeviceFixture {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root (private namespaces, accounts, smbd)";
        REQUIRE_TOOLS("smbd", "smbclient", "net", "pdbedit", "smbpasswd", "testparm", "getfacl",
                      "useradd", "xdotool");
        DeviceFixture::SetUp();
        display_ = std::make_unique<kv::test::PrivateDisplay>();
        if (!display_->ok())
            GTEST_SKIP() << display_->error();
        // The user's folder is the device's: one key store names the emulator.
        editor_user_ = std::make_unique<ui_test::EditorUser>(env_, dir_.path());
        // Every question (delete, saved) answered OK.
        editor_user_->folder.Script("* OK\n");
    }
    void TearDown() override { display_.reset(); }

    std::unique_ptr<kv::test::PrivateDisplay> display_;
    std::unique_ptr<ui_test::EditorUser> editor_user_;
};

TEST_F(QuillmereShareE2E, AWizardServerEntrySharesItsFolderUntilItIsDeleted) {
    kv::test::TempDir samba("kvshare");
    const std::string err = dir_.path() + "/quillmere.err";
    const std::string failures = kv::test::run_in_private_namespace([&]() -> std::string {
        std::ostringstream bad;
        auto expect = [&](bool ok, const std::string& what) {
            if (!ok)
                bad << what << "\n";
            return ok;
        };
        auto shot = [&](const char* name) {
            kv::test::SaveScreen(std::string(KV_BINARY_DIR) +
                                 "/test-artifacts/quillmere/share_e2e_" + name + ".png");
        };
        const std::string base = samba.path();
        const std::string conf = base + "/smb.conf";
        kv::test::ScopedEnv env;
        uid_t caller = 0;
        if (std::string e = kv::test::PrepareThrowawaySamba(base, env, caller); !e.empty())
            return e;
        // The editor's key store stays the device's, which now also names
        // the throw-away Samba's configuration.
        env.set("KV_REGISTRY_DIR", dir_.path());
        if (std::string e = kv::test::NameThrowawaySmbConf(conf); !e.empty())
            return e;
        std::optional<kv::test::BackgroundProcess> smbd;
        if (std::string e = kv::test::StartThrowawaySmbd(base, smbd); !e.empty())
            return e;
        std::string folder;
        if (std::string e = kv::test::MakeThrowawayScanFolder(base, caller, folder); !e.empty())
            return e;

        std::vector<std::pair<std::string, std::string>> editor_env;
        if (!std::getenv("LSAN_OPTIONS"))
            editor_env.emplace_back("LSAN_OPTIONS", "suppressions=" KV_SOURCE_DIR
                                                    "/scripts/lsan.supp:print_suppressions=0");
        kv::test::BackgroundProcess editor({KV_QUILLMERE}, editor_env, err);
        const std::string window = WaitForWindow("Brindlecote");
        if (window.empty())
            return "no editor window: " + kv::test::read_text(err);

        // Tool > New (Printer Address Book) > Server...: a name, then the wizard.
        Xdo({"windowfocus", "--sync", window});
        std::this_thread::sleep_for(300ms);
        XdoKeys({"alt+t", "p", "s"}, editor.pid());
        const std::string dialog = WaitForWindow("Server Address");
        if (dialog.empty())
            return shot("no_server_dialog"), "no server dialog";
        // Keys only once the dialog has put the focus on its first field.
        kv::test::WaitForStillWindow(dialog, 1s);
        Xdo({"windowfocus", "--sync", dialog});
        XdoKeys({"Tab"});
        Xdo({"type", "--delay", "60", "Scans"});
        std::this_thread::sleep_for(500ms);
        shot("server_named");
        XdoKeys({"alt+w"});
        const std::string wizard = WaitForWindow("Address Settings Wizard");
        if (wizard.empty())
            return shot("no_wizard"), "no wizard";
        // The wizard puts the focus on its first field, Save In, at its first
        // idle moment, which a loaded machine may give it only after the
        // window has held still and keys typed meanwhile went to no field:
        // a click there gives the field the focus at once.
        kv::test::WaitForStillWindow(wizard, 1s);
        Xdo({"windowfocus", "--sync", wizard});
        kv::test::ClickInWindow(wizard, 120, 111);
        // Auto Share is on, and with the document's new scan user Next leads
        // to the confirmation.
        Xdo({"type", "--delay", "30", folder});
        std::this_thread::sleep_for(1s);
        shot("wizard_step1");
        // Next is the wizard's default button: Return presses it. The next
        // page is up once the page's header, drawn at its top, changes; a
        // machine loaded several times over took more than a minute. There
        // the list has the focus and takes Return: click Finish, the third
        // button of the bottom row.
        const kv::test::XGeometry at = kv::test::WindowGeometry(wizard);
        auto header = [&] { return kv::test::ScreenRegion(at.x + 8, at.y + 8, 420, 40); };
        const std::string first_header = header();
        XdoKeys({"Return"});
        if (!kv::test::WaitUntil([&] { return header() != first_header; }, 180s))
            return shot("wizard_no_next"), "Next showed no other page";
        std::this_thread::sleep_for(500ms);
        shot("wizard_step3");
        kv::test::ClickFromBottomRight(wizard, 148, 27);
        if (!kv::test::WaitUntil([&] { return !kv::test::WindowViewable(wizard); }, 90s))
            return shot("wizard_kept"), "the wizard did not finish";
        // Back in the entry's dialog, Return in a field OKs it.
        Xdo({"windowfocus", "--sync", dialog});
        XdoKeys({"Tab", "Return"});
        if (!kv::test::WaitUntil([&] { return !kv::test::WindowViewable(dialog); }, 90s))
            return shot("dialog_kept"), "the server dialog stayed open";

        // File > Save > Save Printer Address Book: the device takes the
        // entry, then the editor shares the folder.
        Xdo({"windowfocus", "--sync", window});
        XdoKeys({"alt+f", "s", "r"}, editor.pid());
        Json book;
        kv::test::WaitUntil([&] { return Servers(book = DeviceBook()) == 1; }, 60s);
        if (!expect(Servers(book) == 1, "no server on the device: " + book.dump()))
            return shot("not_saved"), bad.str();
        const Json entry = book["server"][0];
        const std::string share = entry.value("share", "");
        const std::string login = entry.value("login", "");
        const std::string password = entry.value("password", "");
        expect(std::regex_match(share, std::regex("^SCAN_[A-Z0-9]{8}\\$$")), "share " + share);
        expect(std::regex_match(login, std::regex("^ZT_[A-Za-z0-9]{8}$")), "login " + login);
        expect(password.size() == 14, "a 14-character password");
        expect(entry.value("server", "") == "KVPEERTEST", "server " + entry.dump());
        expect(entry.value("path", "x").empty(), "path " + entry.dump());
        expect(entry.value("name", "") == "Scans", "name " + entry.dump());

        auto usershares = [&] {
            return run_tool({"net", "-s", conf, "usershare", "info", "--long"}).out;
        };
        std::string info;
        kv::test::WaitUntil(
            [&] { return (info = usershares()).find("path=" + folder) != std::string::npos; }, 60s);
        expect(info.find("[" + share + "]") != std::string::npos &&
                   info.find("path=" + folder) != std::string::npos,
               "usershare:\n" + info + kv::test::read_text(err));
        // The server adds the usershare first and gives the folder its entry
        // after it: the share shows before the entry does.
        const std::string entry_text = "user:" + login + ":rwx";
        std::string acl;
        kv::test::WaitUntil(
            [&] {
                acl = run_tool({"getfacl", "-p", folder}).out;
                return acl.find(entry_text) != std::string::npos;
            },
            60s);
        expect(acl.find(entry_text) != std::string::npos, "access entry:\n" + acl);
        auto smbclient = [&](const std::string& command) {
            kv::test::ToolOptions options;
            options.cwd = base;
            auto r = run_tool({"smbclient", "//127.0.0.1/" + share, "-p",
                               std::to_string(kv::test::kThrowawaySmbPort), "-s", conf, "-U",
                               login + "%" + password, "-c", command},
                              options);
            return "exit " + std::to_string(r.exit_code) + "\n" + r.out + r.err;
        };
        const std::string put = smbclient("put f page.txt");
        expect(kv::test::read_text(folder + "/page.txt") == "scanned page\n",
               "page written:\n" + put);

        // Edit > Select All, Edit > Delete, then save again.
        Xdo({"windowfocus", "--sync", window});
        XdoKeys({"alt+e", "a"}, editor.pid());
        XdoKeys({"alt+e", "d"}, editor.pid());
        std::this_thread::sleep_for(1s);
        XdoKeys({"alt+f", "s", "r"}, editor.pid());
        kv::test::WaitUntil([&] { return Servers(book = DeviceBook()) == 0; }, 60s);
        expect(Servers(book) == 0, "the entry stayed on the device: " + book.dump());
        kv::test::WaitUntil(
            [&] { return (info = usershares()).find("path=" + folder) == std::string::npos; }, 60s);
        expect(info.find("path=" + folder) == std::string::npos, "share kept:\n" + info);
        expect(smbclient("ls").find("NT_STATUS_BAD_NETWORK_NAME") != std::string::npos,
               "share still served");
        if (!bad.str().empty())
            shot("failed");
        return bad.str();
    });
    EXPECT_EQ(failures, "") << kv::test::read_text(err);
}

} // namespace
