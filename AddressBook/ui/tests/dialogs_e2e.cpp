// The built editor on the emulated device, as a new user drives it with
// the keyboard: a fax entry typed into its dialog and saved to the device.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "AddressBook/ui/tests/ui_test_support.h"
#include "tests/support/background_process.h"
#include "tests/support/device/device_fixture.h"
#include "tests/support/files.h"
#include "tests/support/private_display.h"
#include "tests/support/require_tools.h"
#include "tests/support/run_tool.h"
#include "tests/support/user_folder.h"
#include "tests/support/x_desktop.h"

namespace {

using kv::test::Xdo;
using kv::test::XdoKeys;
using namespace std::chrono_literals;

// Clicks a dialog's OK, the first of the three buttons at its bottom right
// (Return would press the button that has the focus).
void ClickOk(const std::string& window) {
    kv::test::ClickFromBottomRight(window, 231, 24);
}

// The file's text once the program has written it (a save runs behind the
// menu's keys, later the busier the machine), or "" after 60 s.
std::string WaitForText(const std::string& path) {
    for (int i = 0; i < 600; ++i) {
        if (std::string text = kv::test::read_text(path); !text.empty())
            return text;
        std::this_thread::sleep_for(100ms);
    }
    return "";
}

// A window of an editor under AddressSanitizer, started beside the rest of
// the test run, can take well over half a minute to show. Searched for
// again and again until then: a single `xdotool search --sync` that fails
// (it saw this test end within seconds, with no window and no word from
// the editor) would end the wait at once.
std::string WaitForWindow(const std::string& name) {
    return kv::test::WaitForWindowNamed(name, 180s);
}

class DialogsE2E : public kv::test::DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        display_ = std::make_unique<kv::test::PrivateDisplay>();
        if (!display_->ok())
            GTEST_SKIP() << display_->error();
        ASSERT_TRUE(kv::test::have_tool("xdotool")) << "scripts/setup.sh installs xdotool";
        // The user's folder is the device's: one key store names the emulator.
        // Its own runtime folder too: an editor of another test running at
        // the same time would otherwise be this one's first instance.
        editor_user_ = std::make_unique<ui_test::EditorUser>(env_, dir_.path());
        user_ = &editor_user_->folder;
        // The device's questions (overwrite, saved) are answered OK.
        user_->Script("* OK\n");
    }
    void TearDown() override { display_.reset(); }
    std::unique_ptr<kv::test::BackgroundProcess> Start(const std::string& file = "") {
        std::vector<std::pair<std::string, std::string>> env;
        if (!std::getenv("LSAN_OPTIONS"))
            env.emplace_back("LSAN_OPTIONS", "suppressions=" KV_SOURCE_DIR
                                             "/scripts/lsan.supp:print_suppressions=0");
        std::vector<std::string> argv = {KV_QUILLMERE};
        if (!file.empty())
            argv.insert(argv.end(), {"--", file});
        return std::make_unique<kv::test::BackgroundProcess>(argv, env,
                                                             dir_.path() + "/quillmere.err");
    }
    std::unique_ptr<kv::test::PrivateDisplay> display_;
    std::unique_ptr<ui_test::EditorUser> editor_user_;
    kv::test::UserFolder* user_ = nullptr;
};

// Types into a new record's dialog (opened by the menu keys) the texts of
// its fields, one Tab apart from the first one after the check box, and OKs it.
void NewRecord(pid_t editor, const std::string& main, const std::vector<std::string>& menu,
               const std::string& caption, const std::vector<std::string>& fields,
               bool check_box_first = true) {
    Xdo({"windowfocus", "--sync", main});
    std::this_thread::sleep_for(300ms);
    XdoKeys(menu, editor);
    if (::testing::Test::HasFailure())
        return; // the editor did not take the menu's keys: no dialog to wait for
    const std::string dialog = WaitForWindow(caption);
    ASSERT_FALSE(dialog.empty()) << caption;
    // Keys only once the dialog has put the focus on its first field.
    kv::test::WaitForStillWindow(dialog, 1s);
    Xdo({"windowfocus", "--sync", dialog});
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0 || check_box_first)
            XdoKeys({"Tab"});
        Xdo({"type", "--delay", "60", fields[i]});
    }
    XdoKeys({"Return"});
    std::this_thread::sleep_for(700ms);
}

TEST_F(DialogsE2E, RecordsTypedInReachTheDeviceAndComeBackAfterARestart) {
    auto editor = Start();
    const std::string window = WaitForWindow("Brindlecote");
    ASSERT_FALSE(window.empty()) << kv::test::read_text(dir_.path() + "/quillmere.err");
    // Tool > New (Printer Address Book) > Fax / E-Mail > New Entry...
    NewRecord(editor->pid(), window, {"alt+t", "p", "f", "e"}, "Speed Dial", {"Bob", "0123"});
    NewRecord(editor->pid(), window, {"alt+t", "p", "e", "e"}, "E-Mail Address -",
              {"Ann", "ann@x.example"});
    NewRecord(editor->pid(), window, {"alt+t", "p", "e", "e"}, "E-Mail Address -",
              {"Cid", "cid@x.example"});
    // An e-mail group of both, through the picker.
    Xdo({"windowfocus", "--sync", window});
    XdoKeys({"alt+t", "p", "e", "g"}, editor->pid());
    const std::string group = WaitForWindow("Group Address");
    ASSERT_FALSE(group.empty());
    kv::test::WaitForStillWindow(group, 1s);
    Xdo({"windowfocus", "--sync", group});
    XdoKeys({"Tab"});
    Xdo({"type", "--delay", "60", "Team"});
    XdoKeys({"Tab", "Tab", "space"});
    const std::string picker = WaitForWindow("Group Address - 001 : Team");
    ASSERT_FALSE(picker.empty());
    // Add takes the selected row; the next row is selected then: Add again.
    // Each key goes only once the picker has held still, the editor has
    // handled it and the button has come back up: on a busy machine a fixed
    // pause let one of the two be lost, and the group got one member.
    for (int add = 0; add < 2; ++add) {
        kv::test::WaitForStillWindow(picker, 1s);
        Xdo({"windowfocus", "--sync", picker});
        XdoKeys({"alt+a"}, editor->pid());
    }
    ClickOk(picker);
    Xdo({"windowfocus", "--sync", group});
    ClickOk(group);
    const std::string confirm = WaitForWindow("^Confirm$");
    ASSERT_FALSE(confirm.empty());
    Xdo({"windowfocus", "--sync", confirm});
    XdoKeys({"Return"});
    std::this_thread::sleep_for(700ms);
    // File > Save > Save Printer Address Book
    Xdo({"windowfocus", "--sync", window});
    XdoKeys({"alt+f", "s", "r"}, editor->pid());
    // The save runs behind the menu's keys: wait until the device holds it.
    for (int i = 0; i < 600 && Book()["email_group"].size() != 1; ++i)
        std::this_thread::sleep_for(100ms);
    auto check = [&](const char* when) {
        const kv::test::Json book = Book();
        SCOPED_TRACE(when);
        ASSERT_EQ(book["fax"].size(), 1u) << book.dump();
        EXPECT_EQ(book["fax"][0]["name"], "Bob") << book.dump();
        ASSERT_EQ(book["email"].size(), 2u) << book.dump();
        ASSERT_EQ(book["email_group"].size(), 1u) << book.dump();
        EXPECT_EQ(book["email_group"][0]["name"], "Team") << book.dump();
        EXPECT_EQ(book["email_group"][0]["members"].size(), 2u) << book.dump();
    };
    check("saved");
    // A restart reads them back: saving again keeps them on the device.
    editor->kill();
    editor = Start();
    const std::string again = WaitForWindow("Brindlecote");
    ASSERT_FALSE(again.empty());
    Xdo({"windowfocus", "--sync", again});
    std::this_thread::sleep_for(1s);
    XdoKeys({"alt+f", "s", "r"}, editor->pid());
    std::this_thread::sleep_for(3s);
    check("saved again after a restart");
}

TEST_F(DialogsE2E, APcFaxEntrySavedAsReopensFromItsFile) {
    const std::string first = dir_.path() + "/Documents/friends.kvd";
    const std::string second = dir_.path() + "/Documents/again.kvd";
    user_->Script("file save " + first + "\n* OK\n");
    auto editor = Start();
    const std::string window = WaitForWindow("Brindlecote");
    ASSERT_FALSE(window.empty()) << kv::test::read_text(dir_.path() + "/quillmere.err");
    // Tool > New (PC Fax Address Book) > New Entry...: the name has the focus.
    NewRecord(editor->pid(), window, {"alt+t", "c", "e"}, "PC Fax Speed Dial", {"Dora", "0456"},
              false);
    // File > Save PC Fax Address Book as...
    Xdo({"windowfocus", "--sync", window});
    XdoKeys({"alt+f", "p"}, editor->pid());
    const std::string saved = WaitForText(first);
    ASSERT_FALSE(saved.empty()) << user_->Log()
                                << kv::test::read_text(dir_.path() + "/quillmere.err");
    editor->kill();
    // Opened from the file and saved under another name: the same book.
    user_->Script("file save " + second + "\n* OK\n");
    editor = Start(first);
    const std::string again = WaitForWindow("Brindlecote");
    ASSERT_FALSE(again.empty());
    Xdo({"windowfocus", "--sync", again});
    std::this_thread::sleep_for(1s);
    XdoKeys({"alt+f", "p"}, editor->pid());
    EXPECT_EQ(WaitForText(second), saved);
}

} // namespace
