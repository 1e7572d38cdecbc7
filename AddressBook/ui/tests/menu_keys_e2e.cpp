// The built editor's menus driven by keys as fast as a held key or a busy
// display hands them over: mnemonics and arrows through every menu and
// submenu, with 20 ms and less between keys, and arrows held down while
// the display repeats them. The editor lives through it all, no command
// runs, and the book it holds is the device's as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AddressBook/ui/main_frame.h"
#include "AddressBook/ui/quillmere_app.h"
#include "AddressBook/ui/tests/ui_test_support.h"
#include "platform/instance/instance_channel.h"
#include "tests/support/background_process.h"
#include "tests/support/device/device_fixture.h"
#include "tests/support/event_loop_wait.h"
#include "tests/support/files.h"
#include "tests/support/private_display.h"
#include "tests/support/require_tools.h"
#include "tests/support/x_desktop.h"

namespace {

using namespace std::chrono_literals;
using Keys = std::vector<std::string>;

// Keys that open menus and submenus and move in them, never one that runs
// a command: the access keys used open a submenu, and Escape closes what
// is open, one level a key.
const std::vector<Keys> kMenuWalks = {
    // Tool > New (Printer Address Book) > E-Mail, and > Fax, then down.
    {"alt+t", "p", "e", "Escape", "Escape", "Escape"},
    {"alt+t", "p", "f", "Down", "Escape", "Escape", "Escape"},
    // Arrows alone through the Tool menu's submenus.
    {"alt+t", "Right", "Escape", "Escape"},
    {"alt+t", "Right", "Down", "Right", "Down", "Up", "Left", "Left", "Down", "Right", "Escape",
     "Escape", "Escape"},
    // Tool > New (PC Fax Address Book).
    {"alt+t", "Down", "Right", "Down", "Escape", "Escape"},
    // View > Toolbar and View > Sort, File > Save.
    {"alt+v", "t", "Down", "Escape", "Escape"},
    {"alt+v", "o", "Down", "Down", "Up", "Escape", "Escape"},
    {"alt+f", "s", "Down", "Escape", "Escape"},
};
const std::vector<int> kDelaysMs = {20, 5, 0};

// Arrows held down in the Tool menu: the submenus open and close under the
// repeated Right and Left, the items pass under Down and Up.
std::vector<std::string> HeldArrows() {
    std::vector<std::string> command = {"key", "alt+t"};
    for (const char* arrow : {"Down", "Right", "Up", "Left"}) {
        const std::vector<std::string> held = kv::test::HeldKey(arrow, 1200);
        command.insert(command.end(), held.begin(), held.end());
    }
    command.insert(command.end(), {"key", "Escape", "Escape", "Escape", "Escape"});
    return command;
}

class MenuKeysE2E : public kv::test::DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        ASSERT_TRUE(kv::test::have_tool("xdotool")) << "scripts/setup.sh installs xdotool";
        display_ = std::make_unique<kv::test::PrivateDisplay>();
        if (!display_->ok())
            GTEST_SKIP() << display_->error();
        // A runtime folder of its own: an editor of another test running at
        // the same time would otherwise be this one's first instance.
        user_ = std::make_unique<ui_test::EditorUser>(env_, dir_.path());
        // The start's "Retrieval Successful" is answered OK.
        user_->folder.Script("* OK\n");
        Seed({{"book", kv::test::SmallDeviceBook()}});
    }
    void TearDown() override { display_.reset(); }

    // Starts the editor over the seeded device, sends the commands (rounds
    // times over) and checks that it lived through them, ran no command and
    // had nothing to save, and that the device's book is as it was.
    void DriveMenus(const std::vector<std::vector<std::string>>& commands, int rounds) {
        const kv::test::Json before = Book();
        const std::string err = dir_.file("quillmere.err");
        std::vector<std::pair<std::string, std::string>> env;
        if (!std::getenv("LSAN_OPTIONS"))
            env.emplace_back("LSAN_OPTIONS", "suppressions=" KV_SOURCE_DIR
                                             "/scripts/lsan.supp:print_suppressions=0");
        kv::test::BackgroundProcess editor({KV_QUILLMERE}, env, err);
        // An editor under AddressSanitizer beside a busy test run can take
        // well over half a minute to show.
        const std::string window = kv::test::WaitForWindowNamed("^Brindlecote$", 180s);
        ASSERT_NE(window, "") << kv::test::read_text(err);
        ASSERT_EQ(user_->folder.Messages(), std::vector<uint32_t>{109}) << "the device was read";
        kv::test::Xdo({"windowfocus", "--sync", window});
        ASSERT_TRUE(kv::test::WaitUntilWaitingForEvents(editor.pid()));

        const std::string ended = kv::test::XdoWhileAlive(editor.pid(), commands, rounds);
        ASSERT_EQ(ended, "") << "the editor ended (exit " << editor.wait(30s)
                             << ") after the keys\n"
                             << kv::test::read_text(err);
        // No command ran: no dialog, no question, and nothing to save.
        EXPECT_EQ(user_->folder.Messages(), std::vector<uint32_t>{109});
        EXPECT_EQ(Book(), before);
        EXPECT_EQ(kv::instance::AskInstance(CMainFrame::kInstanceName, kCloseIfSavedCommand), "1")
            << "the editor had edits to lose";
        EXPECT_EQ(editor.wait(90s), 0) << kv::test::read_text(err);
        EXPECT_EQ(Book(), before);
    }

    std::unique_ptr<kv::test::PrivateDisplay> display_;
    std::unique_ptr<ui_test::EditorUser> user_;
};

TEST_F(MenuKeysE2E, KeysTwentyMillisecondsApartAndLessThroughEveryMenu) {
    DriveMenus(kv::test::KeysAtDelays(kMenuWalks, kDelaysMs), 3);
}

TEST_F(MenuKeysE2E, ArrowsHeldDownThroughTheToolMenusSubmenus) {
    DriveMenus({HeldArrows()}, 4);
}

} // namespace
