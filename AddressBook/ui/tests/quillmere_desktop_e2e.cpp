// The editor as a new user meets it: installed with cmake --install into a
// temporary prefix, its desktop entry checked by desktop-file-validate and
// run as a desktop runs it, with a PC-fax book file, over the emulated
// device seeded with a book, on a display of its own. The start reads the
// device ("Retrieval Successful"), the window is found by its title, a
// second start raises it and ends, "close-if-saved" answers 0 while a dialog
// is open and 1 otherwise, closing the editor, which then remembers the
// file; SIGTERM closes it as the close box does.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "AddressBook/doc/user_info.h"
#include "AddressBook/model/utf16.h"
#include "AddressBook/ui/frame_profile.h"
#include "AddressBook/ui/main_frame.h"
#include "AddressBook/ui/quillmere_app.h"
#include "AddressBook/ui/tests/ui_test_support.h"
#include "platform/instance/instance_channel.h"
#include "tests/support/background_process.h"
#include "tests/support/device/device_fixture.h"
#include "tests/support/files.h"
#include "tests/support/private_display.h"
#include "tests/support/run_tool.h"
#include "tests/support/x_desktop.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kv::test::Json;
using kv::test::Xdo;

constexpr const char* kInstance = CMainFrame::kInstanceName;

class QuillmereDesktop : public kv::test::DeviceFixture {
protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        if (!kv::test::have_tool("desktop-file-validate") || !kv::test::have_tool("xdotool") ||
            !kv::test::have_tool("xwininfo"))
            GTEST_SKIP() << "desktop-file-utils, xdotool and x11-utils come with scripts/setup.sh";
        user_ = std::make_unique<ui_test::EditorUser>(env_, dir_.path());
        user_->folder.Script("* OK\n");
        prefix_ = dir_.file("prefix");
        const kv::test::ToolResult install =
            kv::test::run_tool({"cmake", "--install", KV_BINARY_DIR, "--prefix", prefix_});
        ASSERT_TRUE(install.ok()) << install.out << install.err;
        // The installed emulator stands in for the device.
        SetLibrary(prefix_ + "/" + KV_LANG_PLUGIN_DIR + "/libkvdevice.so");
        Seed({{"book",
               {{"fax", {{{"number", 1}, {"name", "Office"}, {"fax", "0123"}}}},
                {"email", {{{"number", 2}, {"name", "Mail"}, {"address", "m@example.org"}}}}}}});
        CAdrData pc;
        auto ann = ui_test::NamedPcFax(1, u"Ann", u"0456");
        pc.SetPcFaxMember(&ann);
        kvd_ = user_->WriteKvd(pc, "Ann's book.kvd");
        // The desktop finds the program through its PATH.
        const char* path = getenv("PATH");
        env_.set("PATH", prefix_ + "/bin:" + (path ? path : "/usr/bin:/bin"));
        display_ = std::make_unique<kv::test::PrivateDisplay>();
        ASSERT_TRUE(display_->ok()) << display_->error();
    }
    // The desktop entry's command for file, as a desktop expands it: %f
    // becomes the file, the program is found through PATH.
    std::vector<std::string> ExecLine(const std::string& file) {
        const std::string entry =
            kv::test::read_text(prefix_ + "/share/applications/quillmere.desktop");
        std::smatch m;
        EXPECT_TRUE(std::regex_search(entry, m, std::regex("\nExec=([^\n]*)\n")));
        std::vector<std::string> argv;
        std::istringstream words(m[1].str());
        for (std::string w; words >> w;)
            argv.push_back(w == "%f" ? file : w);
        return argv;
    }
    std::vector<std::pair<std::string, std::string>> Env() {
        return {{"DISPLAY", display_->display()}};
    }
    std::unique_ptr<kv::test::BackgroundProcess> StartEditor() {
        auto p = std::make_unique<kv::test::BackgroundProcess>(ExecLine(kvd_), Env(),
                                                               dir_.file("quillmere.err"));
        EXPECT_TRUE(p->started());
        return p;
    }
    // What the editor wrote, what the display holds and, when it still
    // runs, where it is, for a failure's message.
    std::string Err(kv::test::BackgroundProcess* editor = nullptr) {
        std::string out;
        if (editor && !editor->running())
            out += "exit " + std::to_string(editor->wait(std::chrono::milliseconds(0))) + "\n";
        const std::string socket =
            "/tmp/.X11-unix/X" + display_->display().substr(display_->display().find(':') + 1);
        out += "display " + display_->display() + " socket " +
               (fs::exists(socket) ? "there" : "missing") + ", geometry " +
               kv::test::Xdo({"getdisplaygeometry"}) + "\n";
        out += kv::test::read_text(dir_.file("quillmere.err")) + "\nwindows:\n" +
               kv::test::run_tool({"xwininfo", "-root", "-tree"}).out;
        if (editor && editor->running() && kv::test::have_tool("gdb"))
            out += kv::test::run_tool({"gdb", "-batch", "-p", std::to_string(editor->pid()), "-ex",
                                       "thread apply all bt 12"})
                       .out;
        return out;
    }

    std::unique_ptr<ui_test::EditorUser> user_;
    std::unique_ptr<kv::test::PrivateDisplay> display_;
    std::string prefix_;
    std::string kvd_;
};

TEST_F(QuillmereDesktop, TheInstalledEditorStartsFromItsDesktopEntry) {
    for (const char* part : {"bin/quillmere", "share/applications/quillmere.desktop",
                             "share/pixmaps/quillmere.xpm", "share/kelovekar/help/quillmere.htb"})
        EXPECT_TRUE(fs::exists(prefix_ + "/" + part)) << part;
    EXPECT_TRUE(fs::exists(prefix_ + "/" + KV_LANG_PLUGIN_DIR + "/QuillmereRes_eng.so"));
    const kv::test::ToolResult valid = kv::test::run_tool(
        {"desktop-file-validate", prefix_ + "/share/applications/quillmere.desktop"});
    EXPECT_TRUE(valid.ok()) << valid.out << valid.err;
    EXPECT_EQ(valid.out + valid.err, "") << "no warnings either";
    EXPECT_EQ(ExecLine(kvd_), (std::vector<std::string>{"quillmere", kvd_}));

    auto editor = StartEditor();
    const std::string window = kv::test::WaitForWindowNamed("^Brindlecote$", 60s);
    ASSERT_NE(window, "") << "running " << editor->running() << " " << Err(editor.get());
    // The device was read: "Retrieval Successful".
    EXPECT_EQ(user_->folder.Messages(), std::vector<uint32_t>{109});

    // The About box over the window, opened from the keyboard.
    Xdo({"windowfocus", "--sync", window});
    Xdo({"key", "--clearmodifiers", "alt+h"});
    kv::test::SleepMs(300);
    Xdo({"key", "a"});
    const std::string about = kv::test::WaitForWindowNamed("^About$", 20s);
    ASSERT_NE(about, "") << "Help > About did not open";
    // Whatever the user is typing in a dialog is not closed under them.
    EXPECT_EQ(kv::instance::AskInstance(kInstance, kCloseIfSavedCommand), "0");
    EXPECT_TRUE(editor->running());

    // A second start brings the window to the front and ends at once.
    auto window_above_dialog = [&] {
        const std::vector<std::string> stack = kv::test::StackingOrder();
        const auto w = std::find(stack.begin(), stack.end(), kv::test::TopLevelOf(window));
        const auto a = std::find(stack.begin(), stack.end(), kv::test::TopLevelOf(about));
        return w != stack.end() && a != stack.end() && w > a;
    };
    ASSERT_FALSE(window_above_dialog()) << "the dialog opened above the window";
    const auto t0 = std::chrono::steady_clock::now();
    kv::test::ToolOptions o;
    o.env = Env();
    o.timeout = 10s;
    const kv::test::ToolResult second = kv::test::run_tool(ExecLine(dir_.file("other.kvd")), o);
    const auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_EQ(second.exit_code, 0) << second.err;
    EXPECT_LT(took, 1s);
    EXPECT_TRUE(kv::test::WaitUntil(window_above_dialog, 5s))
        << "the main window is not above the dialog";

    // The dialog closes; now nothing is lost: 1, and the editor ends.
    Xdo({"windowfocus", "--sync", about});
    Xdo({"key", "Escape"});
    ASSERT_TRUE(kv::test::WaitUntil(
        [&] {
            bool ok = false;
            Xdo({"search", "--onlyvisible", "--name", "^About$"}, &ok);
            return !ok;
        },
        10s));
    EXPECT_EQ(kv::instance::AskInstance(kInstance, kCloseIfSavedCommand), "1");
    EXPECT_EQ(editor->wait(30s), 0) << Err();
    // The book it had open is the one the next start opens.
    std::u16string last;
    ASSERT_EQ(CUserInfo().ReadLastFileName(last), 1);
    EXPECT_EQ(last, Utf8ToUtf16(kvd_));
    EXPECT_EQ(user_->ProfileBinary(CFrameProfile::kWindowPosition).size(), 44u);
}

// A desktop's logout sends SIGTERM whenever it comes, even as the window
// first appears: the close sequence runs all the same.
TEST_F(QuillmereDesktop, SigtermClosesTheEditorAsItsCloseBoxDoes) {
    auto editor = StartEditor();
    ASSERT_NE(kv::test::WaitForWindowNamed("^Brindlecote$", 60s, false), "")
        << "running " << editor->running() << " " << Err(editor.get());
    ASSERT_FALSE(user_->HasProfileValue(CFrameProfile::kWindowPosition));
    ::kill(editor->pid(), SIGTERM);
    EXPECT_EQ(editor->wait(30s), 0) << Err();
    EXPECT_EQ(user_->ProfileBinary(CFrameProfile::kWindowPosition).size(), 44u);
    EXPECT_EQ(user_->ProfileBinary(CFrameProfile::kToolBarVisible),
              (std::vector<uint8_t>{1, 0, 0, 0, 1, 0, 0, 0}));
    std::u16string last;
    ASSERT_EQ(CUserInfo().ReadLastFileName(last), 1);
    EXPECT_EQ(last, Utf8ToUtf16(kvd_));
}

} // namespace
