// The editor as a new user meets it: installed with cmake --install into a
// temporary prefix, its desktop entry checked by desktop-file-validate and
// run as a desktop runs it, with a PC-fax book file, over the emulated
// device seeded with a book, on a display of its own. The start reads the
// device ("Retrieval Successful"), the window is found by its title, a
// second start raises it and ends, "close-if-saved" answers 0 while a dialog
// is open and 1 otherwise, closing the editor, which then remembers the
// file; SIGTERM closes it as the close box does, also while a dialog or a
// message box is open over it (under openbox, with the desktop's own
// message boxes and file dialogs), asking about unsaved changes once.
// Driven by clicks and keys alone, a clicked row is copied, pasted and
// deleted; a damaged book named at start is said by its name and kept as it
// is.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "AddressBook/client/adr_input_output.h"
#include "AddressBook/doc/user_info.h"
#include "AddressBook/model/utf16.h"
#include "AddressBook/ui/frame_profile.h"
#include "AddressBook/ui/main_frame.h"
#include "AddressBook/ui/quillmere_app.h"
#include "AddressBook/ui/tests/ui_test_support.h"
#include "platform/instance/instance_channel.h"
#include "tests/support/background_process.h"
#include "tests/support/build_tree_install.h"
#include "tests/support/device/device_fixture.h"
#include "tests/support/event_loop_wait.h"
#include "tests/support/files.h"
#include "tests/support/private_display.h"
#include "tests/support/run_tool.h"
#include "tests/support/x_desktop.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kv::test::Json;
using kv::test::Xdo;
using kv::test::XdoKeys;

constexpr const char* kInstance = CMainFrame::kInstanceName;
// How long a test waits for what the editor must do: a deadline that only
// ends a hang, since a loaded machine starts it and answers its input in
// its own time.
constexpr auto kLongWait = std::chrono::seconds(90);
// How long the editor may take to ask and to end after SIGTERM: many times
// what its close sequence takes under a sanitizer on a loaded machine, while
// a close left waiting for some later event of the display never ends in it.
constexpr auto kCloseWait = std::chrono::seconds(20);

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
        const kv::test::ToolResult install = kv::test::install_build_tree(KV_BINARY_DIR, prefix_);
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
    // scripted false: no prompt script, so that the message boxes and file
    // dialogs are the desktop's windows.
    std::unique_ptr<kv::test::BackgroundProcess> StartEditor(bool scripted = true) {
        auto env = Env();
        if (!scripted)
            env.emplace_back("KV_PROMPT_SCRIPT", "");
        auto p = std::make_unique<kv::test::BackgroundProcess>(ExecLine(kvd_), env,
                                                               dir_.file("quillmere.err"));
        EXPECT_TRUE(p->started());
        return p;
    }
    // An editor started with windows for its messages shows the device's
    // "Retrieval Successful" before its own window: its box, "" when none
    // shows.
    std::string StartBox(kv::test::BackgroundProcess& editor) {
        const std::string box = kv::test::WaitForWindowNamed("^Brindlecote$", kLongWait);
        EXPECT_NE(box, "") << Err(&editor);
        return box;
    }
    // Answers the box with Return; the window that comes then.
    std::string AnswerStartBox(kv::test::BackgroundProcess& editor, const std::string& box) {
        EXPECT_TRUE(kv::test::WaitForStillWindow(box, 500ms)) << Err(&editor);
        Xdo({"windowfocus", "--sync", box});
        Xdo({"key", "Return"});
        EXPECT_TRUE(kv::test::WaitUntil([&] { return !kv::test::WindowViewable(box); }, kLongWait))
            << Err(&editor);
        const std::string window = kv::test::WaitForWindowNamed("^Brindlecote$", kLongWait);
        EXPECT_NE(window, "") << Err(&editor);
        return window;
    }
    // The first window named name other than the editor's own, waited for.
    std::string WaitForDialog(const std::string& name, const std::string& window) {
        std::string found;
        kv::test::WaitUntil(
            [&] {
                for (const std::string& w : kv::test::WindowsNamed(name))
                    if (w != window)
                        return !(found = w).empty();
                return false;
            },
            kLongWait);
        return found;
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
    // SIGTERM once the window has drawn itself and the editor has held still
    // on a quiet display for a few seconds: no event of its start is left to
    // carry the close along.
    void SigtermOnAQuietDisplay(kv::test::BackgroundProcess& editor, const std::string& window) {
        ASSERT_TRUE(kv::test::WaitForStillWindow(window, 3s)) << Err(&editor);
        ASSERT_TRUE(kv::test::WaitUntilWaitingForEvents(editor.pid())) << Err(&editor);
        ::kill(editor.pid(), SIGTERM);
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
    const std::string window = kv::test::WaitForWindowNamed("^Brindlecote$", kLongWait);
    ASSERT_NE(window, "") << "running " << editor->running() << " " << Err(editor.get());
    // The device was read: "Retrieval Successful".
    EXPECT_EQ(user_->folder.Messages(), std::vector<uint32_t>{109});

    // The About box over the window, opened from the keyboard.
    Xdo({"windowfocus", "--sync", window});
    Xdo({"key", "--clearmodifiers", "alt+h"});
    kv::test::WaitUntilWaitingForEvents(editor->pid());
    Xdo({"key", "a"});
    const std::string about = kv::test::WaitForWindowNamed("^About$", kLongWait);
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
    kv::test::ToolOptions o;
    o.env = Env();
    o.timeout = kLongWait;
    const kv::test::ToolResult second = kv::test::run_tool(ExecLine(dir_.file("other.kvd")), o);
    EXPECT_EQ(second.exit_code, 0) << second.err;
    EXPECT_TRUE(kv::test::WaitUntil(window_above_dialog, kLongWait))
        << "the main window is not above the dialog";

    // The dialog closes; now nothing is lost: 1, and the editor ends.
    Xdo({"windowfocus", "--sync", about});
    Xdo({"key", "Escape"});
    ASSERT_TRUE(
        kv::test::WaitUntil([&] { return kv::test::WindowsNamed("^About$").empty(); }, kLongWait));
    EXPECT_EQ(kv::instance::AskInstance(kInstance, kCloseIfSavedCommand), "1");
    EXPECT_EQ(editor->wait(kLongWait), 0) << Err();
    // The book it had open is the one the next start opens.
    std::u16string last;
    ASSERT_EQ(CUserInfo().ReadLastFileName(last), 1);
    EXPECT_EQ(last, Utf8ToUtf16(kvd_));
    EXPECT_EQ(user_->ProfileBinary(CFrameProfile::kWindowPosition).size(), 44u);
}

// The window placed where the tests find its panes: at the screen's top
// left, 1000 by 700, the tree pane 250 pixels wide, the list 300 high, its
// columns as a user sized them: the Register / Group column, which entries
// leave empty, from 60 to 180 pixels into the list (the first start's
// widths follow the display's fonts).
constexpr int kWindowWidth = 1000, kWindowHeight = 700, kTreeWidth = 250;
void PlaceWindow(ui_test::EditorUser& user) {
    CWindowPlacement p;
    p.m_nShowCmd = CWindowPlacement::kShowNormal;
    p.m_rcNormal = {0, 0, kWindowWidth, kWindowHeight};
    user.SetProfileBinary(CFrameProfile::kWindowPosition, CFrameProfile::EncodePlacement(p));
    user.SetProfileBinary("WindowPosition_Pane1", CFrameProfile::EncodePane({kTreeWidth, 600}));
    user.SetProfileBinary("WindowPosition_Pane2", CFrameProfile::EncodePane({700, 300}));
    const std::vector<uint16_t> order = {0, 1, 2, 3, 4, 5};
    std::vector<_COLUMNDATA> columns;
    for (uint16_t id : order)
        columns.push_back({id, id == 0 ? 60 : id == 1 ? 120 : 150, u""});
    user.SetProfileBinary(CUserInfo::kColumnData, CUserInfo::EncodeColumnData(order, columns));
}

bool White(const kv::test::Rgb& c) {
    return c.r >= 235 && c.g >= 235 && c.b >= 235;
}

// A pane of the window as the screen shows it: its white area, and the
// columns in it where the lines of its items are told apart (right of the
// tree's pictures, the whole width of the list).
struct ShownPane {
    int left = 0, right = 0, top = 0, bottom = 0;
    bool ok() const { return bottom - top > 100; }
};

// The first run of white from the window's top down column x that is
// taller than 100 pixels: the tree's or the list's area before anything
// in it is selected.
ShownPane FindPane(const kv::test::ScreenImage& shot, int x, int left, int right) {
    ShownPane pane{left, right, 0, 0};
    for (int y = shot.y, start = -1; y < shot.y + shot.height; ++y) {
        if (White(shot.at(x, y))) {
            if (start < 0)
                start = y;
            if (y - start > 100)
                pane.top = start, pane.bottom = y;
        } else {
            if (pane.ok())
                break;
            start = -1;
        }
    }
    return pane;
}

// The lines drawn in a pane now, from the top: the rows (first, last) of
// each band of rows holding anything but white.
std::vector<std::pair<int, int>> Lines(const ShownPane& pane) {
    const kv::test::ScreenImage shot = kv::test::GrabScreen(
        pane.left, pane.top, pane.right - pane.left, pane.bottom - pane.top + 1);
    std::vector<std::pair<int, int>> lines;
    if (!shot.ok()) {
        ADD_FAILURE() << "the screen could not be read";
        return lines;
    }
    for (int y = pane.top, start = -1; y <= pane.bottom; ++y) {
        bool ink = false;
        for (int x = pane.left; x < pane.right && !ink; ++x)
            ink = !White(shot.at(x, y));
        if (ink && start < 0)
            start = y;
        if ((!ink || y == pane.bottom) && start >= 0) {
            if (y - start >= 5)
                lines.emplace_back(start, y - 1);
            start = -1;
        }
    }
    return lines;
}

// Waits until the pane shows count lines; the lines then.
std::vector<std::pair<int, int>> WaitForLines(const ShownPane& pane, size_t count) {
    std::vector<std::pair<int, int>> lines;
    kv::test::WaitUntil([&] { return (lines = Lines(pane)).size() == count; }, kLongWait);
    return lines;
}

// Whether the line is drawn selected: most of its middle row is not white.
bool Selected(const ShownPane& pane, const std::pair<int, int>& line) {
    const int y = (line.first + line.second) / 2;
    const kv::test::ScreenImage row = kv::test::GrabScreen(pane.left, y, pane.right - pane.left, 1);
    int coloured = 0;
    for (int x = pane.left; row.ok() && x < pane.right; ++x)
        coloured += !White(row.at(x, y));
    return coloured > (pane.right - pane.left) / 2;
}

// A left click on the middle of a line, near the left of the pane.
void ClickLine(const ShownPane& pane, const std::pair<int, int>& line) {
    kv::test::MovePointer(pane.left + 10, (line.first + line.second) / 2);
    Xdo({"click", "1"});
}

// The tree's and the list's panes of the placed window, found before
// anything in them is selected but the tree's first item.
struct Panes {
    ShownPane tree, list;
};
Panes FindPanes() {
    const kv::test::ScreenImage shot = kv::test::GrabScreen(0, 0, kWindowWidth, kWindowHeight);
    Panes p;
    if (!shot.ok())
        return p;
    // Right of the tree's texts, and in the list's "Register / Group"
    // column, which entries leave empty.
    p.tree = FindPane(shot, kTreeWidth - 5, 72, kTreeWidth - 2);
    p.list = FindPane(shot, kTreeWidth + 80, kTreeWidth + 8, kWindowWidth - 4);
    return p;
}

// The tree's lines: Address Books, Printer Address Book, Fax, E-Mail,
// Server, PC Fax Address Book.
constexpr size_t kTreeFax = 2, kTreePcFax = 5, kTreeLines = 6;

// The PC-fax entries of a book file, "name number" each, by id.
std::vector<std::string> PcFaxEntries(const std::string& path) {
    CAdrInputOutput io;
    CAdrData book;
    std::vector<std::string> names;
    if (io.LoadPcFaxFile(book, Utf8ToUtf16(path)) != adr_io::kOk)
        return {"unreadable"};
    for (uint16_t id = 1; id <= adr::kMaxPcFaxId; ++id)
        if (const CAdrMemberPcFax* e = book.m_PcFaxMembers.Lookup(id))
            names.push_back(Utf16ToUtf8(e->GetName()) + " " + Utf16ToUtf8(e->GetPhoneNumber()));
    return names;
}

// Shows the Fax category and clicks its one row, which then shows selected.
void ClickTheFaxRow(const Panes& panes) {
    const std::vector<std::pair<int, int>> tree = WaitForLines(panes.tree, kTreeLines);
    ASSERT_EQ(tree.size(), kTreeLines);
    ClickLine(panes.tree, tree[kTreeFax]);
    const std::vector<std::pair<int, int>> rows = WaitForLines(panes.list, 1);
    ASSERT_EQ(rows.size(), 1u) << "the Fax category shows its one entry";
    ClickLine(panes.list, rows[0]);
    ASSERT_TRUE(kv::test::WaitUntil([&] { return Selected(panes.list, rows[0]); }, kLongWait));
}

// The device's fax entry copied, by clicks and keys only, into the PC-fax
// book, which shows `before` rows first: the fault was that a clicked row
// took no keys.
void CopyTheFaxRowIntoThePcFaxBook(const Panes& panes, size_t before) {
    ClickTheFaxRow(panes);
    if (::testing::Test::HasFatalFailure())
        return;
    XdoKeys({"ctrl+c"});
    const std::vector<std::pair<int, int>> tree = Lines(panes.tree);
    ASSERT_EQ(tree.size(), kTreeLines);
    ClickLine(panes.tree, tree[kTreePcFax]);
    ASSERT_EQ(WaitForLines(panes.list, before).size(), before) << "the PC-fax book's rows";
    XdoKeys({"ctrl+v"});
    ASSERT_EQ(WaitForLines(panes.list, before + 1).size(), before + 1)
        << "Ctrl+V pasted the copied row";
}

// The installed editor as its user drives it: a click on a row, then Ctrl+C,
// a click on the PC-fax book, Ctrl+V and Save All put the entry in the
// PC-fax file; Del on a clicked row deletes it, and the device loses it.
TEST_F(QuillmereDesktop, ClickedRowsAreCopiedPastedAndDeletedByKeys) {
    PlaceWindow(*user_);
    auto editor = StartEditor();
    const std::string window = kv::test::WaitForWindowNamed("^Brindlecote$", kLongWait);
    ASSERT_NE(window, "") << Err(editor.get());
    ASSERT_TRUE(kv::test::WaitForStillWindow(window, 1s));
    EXPECT_EQ(user_->folder.Messages(), std::vector<uint32_t>{109});
    Xdo({"windowfocus", "--sync", window});
    const Panes panes = FindPanes();
    ASSERT_TRUE(panes.tree.ok() && panes.list.ok()) << "the panes were not found";
    CopyTheFaxRowIntoThePcFaxBook(panes, 1);
    if (HasFatalFailure())
        return kv::test::SaveScreen(KV_BINARY_DIR "/test-artifacts/quillmere/copy_keys.png"),
               void();
    XdoKeys({"alt+f", "a"}, editor->pid()); // File > Save All
    std::vector<std::string> saved;
    kv::test::WaitUntil([&] { return (saved = PcFaxEntries(kvd_)).size() == 2; }, kLongWait);
    // The device's book holds an Office already: the copy is named as one.
    EXPECT_EQ(saved, (std::vector<std::string>{"Ann 0456", "Copy - Office 0123"}));

    // Del on the clicked fax row, then Save All: the device's book loses it.
    ClickTheFaxRow(panes);
    if (HasFatalFailure())
        return;
    XdoKeys({"Delete"});
    EXPECT_EQ(WaitForLines(panes.list, 0).size(), 0u) << "Del deleted the clicked row";
    XdoKeys({"alt+f", "a"}, editor->pid());
    EXPECT_TRUE(kv::test::WaitUntil(
        [&] { return !Book().contains("fax") || Book()["fax"].empty(); }, kLongWait))
        << Book().dump();
    const std::vector<uint32_t> asked = user_->folder.Messages();
    EXPECT_NE(std::find(asked.begin(), asked.end(), 101u), asked.end()) << "Delete asked first";
    EXPECT_EQ(kv::instance::AskInstance(kInstance, kCloseIfSavedCommand), "1") << "all saved";
    EXPECT_EQ(editor->wait(kLongWait), 0) << Err();
}

// A damaged PC-fax book named at start: the editor says so by the file's
// name, leaves the file as it was, and an edit is saved nowhere the user
// did not choose (Save All asks for a file, and is cancelled here).
TEST_F(QuillmereDesktop, ADamagedBookIsNamedAndKeptAndNothingIsSavedElsewhereUnasked) {
    const std::string damaged = dir_.file("damaged.kvd");
    const std::string bytes = "KVD\x01 this book was cut short";
    kv::test::write_text(damaged, bytes);
    const std::string def = user_->folder.Documents() + "/default.kvd";
    CAdrData other;
    auto bob = ui_test::NamedPcFax(7, u"Bob", u"0789");
    other.SetPcFaxMember(&bob);
    ASSERT_EQ(user_->WriteKvd(other, "Documents/default.kvd"), def);
    const std::string def_bytes = kv::test::read_text(def);
    user_->folder.Script("* OK\nfile save CANCEL\n");
    PlaceWindow(*user_);
    kvd_ = damaged;
    auto editor = StartEditor();
    const std::string window = kv::test::WaitForWindowNamed("^Brindlecote$", kLongWait);
    ASSERT_NE(window, "") << Err(editor.get());
    ASSERT_TRUE(kv::test::WaitForStillWindow(window, 1s));
    EXPECT_EQ(user_->folder.Messages(), (std::vector<uint32_t>{61352, 109}));
    const std::string log = user_->folder.Log();
    EXPECT_NE(log.find("Cannot read the PC Fax Address Book file " + damaged + "."),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("The file is damaged or is not a PC Fax Address Book file."),
              std::string::npos)
        << log;

    Xdo({"windowfocus", "--sync", window});
    const Panes panes = FindPanes();
    ASSERT_TRUE(panes.tree.ok() && panes.list.ok()) << "the panes were not found";
    // The PC-fax book starts empty: the pasted entry is its only one.
    CopyTheFaxRowIntoThePcFaxBook(panes, 0);
    if (HasFatalFailure())
        return;
    XdoKeys({"alt+f", "a"}, editor->pid()); // File > Save All: where to?
    EXPECT_TRUE(
        kv::test::WaitUntil([&] { return user_->folder.Logged("file\tsave") == 1; }, kLongWait))
        << user_->folder.Log();
    // The editor still runs with the unsaved entry: it does not close unasked.
    EXPECT_EQ(kv::instance::AskInstance(kInstance, kCloseIfSavedCommand), "0");
    EXPECT_EQ(kv::test::read_text(damaged), bytes) << "the named file as it was";
    EXPECT_EQ(kv::test::read_text(def), def_bytes) << "the default book as it was";
    editor->kill();
}

// A desktop's logout sends SIGTERM whenever it comes, even as the window
// first appears: the close sequence runs all the same.
TEST_F(QuillmereDesktop, SigtermClosesTheEditorAsItsCloseBoxDoes) {
    auto editor = StartEditor();
    ASSERT_NE(kv::test::WaitForWindowNamed("^Brindlecote$", kLongWait, false), "")
        << "running " << editor->running() << " " << Err(editor.get());
    ASSERT_FALSE(user_->HasProfileValue(CFrameProfile::kWindowPosition));
    ::kill(editor->pid(), SIGTERM);
    EXPECT_EQ(editor->wait(kLongWait), 0) << Err();
    EXPECT_EQ(user_->ProfileBinary(CFrameProfile::kWindowPosition).size(), 44u);
    EXPECT_EQ(user_->ProfileBinary(CFrameProfile::kToolBarVisible),
              (std::vector<uint8_t>{1, 0, 0, 0, 1, 0, 0, 0}));
    std::u16string last;
    ASSERT_EQ(CUserInfo().ReadLastFileName(last), 1);
    EXPECT_EQ(last, Utf8ToUtf16(kvd_));
}

// The same on a display where nothing has happened for a while: the signal
// alone carries the close to its end.
TEST_F(QuillmereDesktop, SigtermOnAQuietDisplayEndsTheEditor) {
    auto editor = StartEditor();
    const std::string window = kv::test::WaitForWindowNamed("^Brindlecote$", kLongWait);
    ASSERT_NE(window, "") << Err(editor.get());
    ASSERT_FALSE(user_->HasProfileValue(CFrameProfile::kWindowPosition));
    SigtermOnAQuietDisplay(*editor, window);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(editor->wait(kCloseWait), 0) << Err(editor.get());
    EXPECT_EQ(user_->folder.Messages(), std::vector<uint32_t>{109})
        << "nothing to ask at the close";
    EXPECT_EQ(user_->ProfileBinary(CFrameProfile::kWindowPosition).size(), 44u);
    std::u16string last;
    ASSERT_EQ(CUserInfo().ReadLastFileName(last), 1);
    EXPECT_EQ(last, Utf8ToUtf16(kvd_));
}

// An unsaved entry: SIGTERM on a quiet display asks about it at once, and
// "No" ends the editor with the book file as it was.
TEST_F(QuillmereDesktop, SigtermOnAQuietDisplayAsksAboutUnsavedChangesAtOnce) {
    user_->folder.Script("109 OK\n61243 NO\n");
    PlaceWindow(*user_);
    auto editor = StartEditor();
    const std::string window = kv::test::WaitForWindowNamed("^Brindlecote$", kLongWait);
    ASSERT_NE(window, "") << Err(editor.get());
    ASSERT_TRUE(kv::test::WaitForStillWindow(window, 1s));
    Xdo({"windowfocus", "--sync", window});
    const Panes panes = FindPanes();
    ASSERT_TRUE(panes.tree.ok() && panes.list.ok()) << "the panes were not found";
    CopyTheFaxRowIntoThePcFaxBook(panes, 1);
    if (HasFatalFailure())
        return kv::test::SaveScreen(KV_BINARY_DIR "/test-artifacts/quillmere/sigterm_unsaved.png"),
               void();
    const std::string book = kv::test::read_text(kvd_);
    ASSERT_EQ(user_->folder.Messages(), std::vector<uint32_t>{109});
    SigtermOnAQuietDisplay(*editor, window);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(kv::test::WaitUntil(
        [&] {
            return user_->folder.Messages() == std::vector<uint32_t>{109, 61243};
        },
        kCloseWait))
        << user_->folder.Log();
    EXPECT_EQ(editor->wait(kCloseWait), 0) << Err(editor.get());
    EXPECT_EQ(kv::test::read_text(kvd_), book) << "No saves nothing";
}

// A dialog or message box open over the window as SIGTERM comes: keys
// from the window open it ("" none: the start's own message box, shown
// before the window), text is typed into it, then the signal.
struct OpenDialog {
    const char* what;
    std::vector<std::string> keys;
    const char* title; // the dialog's, a regular expression
    const char* typed;
};

const OpenDialog kOpenDialogs[] = {
    {"the About box", {"alt+h", "a"}, "^About$", ""},
    {"a PC-fax entry with a name typed", {"alt+t", "c", "e"}, "^PC Fax Speed Dial - ", "Bob"},
    {"the file dialog", {"alt+f", "o"}, "^Select a file$", ""},
    // File > Check for Updated Information: "Retrieval Successful" again.
    {"a message box", {"alt+f", "c"}, "^Brindlecote$", ""},
    {"the start's message box", {}, "^Brindlecote$", ""},
};

// SIGTERM ends the dialog as cancelled and closes the window as its close
// box does: the editor ends by itself, with the profile and the last file
// written and the book as it was. The editor crashed (the window was
// deleted under the dialog's loop), and ended by the signal over the
// start's box.
TEST_F(QuillmereDesktop, SigtermWithADialogOpenEndsItAndClosesTheEditor) {
    kv::test::WindowManager wm;
    ASSERT_TRUE(wm.ok()) << wm.error();
    const std::string book = kv::test::read_text(kvd_);
    for (const OpenDialog& c : kOpenDialogs) {
        SCOPED_TRACE(c.what);
        user_->DeleteProfileValue(CFrameProfile::kWindowPosition);
        auto editor = StartEditor(false);
        std::string dialog = StartBox(*editor);
        ASSERT_NE(dialog, "");
        if (!c.keys.empty()) {
            const std::string window = AnswerStartBox(*editor, dialog);
            ASSERT_NE(window, "");
            ASSERT_TRUE(kv::test::WaitForStillWindow(window, 1s)) << Err(editor.get());
            Xdo({"windowfocus", "--sync", window});
            XdoKeys(c.keys, editor->pid());
            dialog = WaitForDialog(c.title, window);
            ASSERT_NE(dialog, "") << Err(editor.get());
            if (*c.typed) {
                ASSERT_TRUE(kv::test::WaitForStillWindow(dialog, 1s)) << Err(editor.get());
                Xdo({"windowfocus", "--sync", dialog});
                Xdo({"type", "--delay", "60", c.typed});
                ASSERT_NE(WaitForDialog(std::string(c.title) + c.typed + "$", window), "")
                    << "the name is in the dialog";
            }
        }
        ASSERT_TRUE(kv::test::WaitForStillWindow(dialog, 1s)) << Err(editor.get());
        ASSERT_TRUE(kv::test::WaitUntilWaitingForEvents(editor->pid())) << Err(editor.get());
        ::kill(editor->pid(), SIGTERM);
        EXPECT_EQ(editor->wait(kCloseWait), 0) << Err(editor.get());
        EXPECT_EQ(user_->ProfileBinary(CFrameProfile::kWindowPosition).size(), 44u);
        std::u16string last;
        EXPECT_EQ(CUserInfo().ReadLastFileName(last), 1);
        EXPECT_EQ(last, Utf8ToUtf16(kvd_));
        EXPECT_EQ(kv::test::read_text(kvd_), book);
    }
}

// An unsaved entry and the About box open: SIGTERM ends the box and asks
// about the entry; a second SIGTERM while it asks leaves that question as
// it is, rather than cancelling it and asking anew, and "No" ends the
// editor with the book file as it was.
TEST_F(QuillmereDesktop, SigtermOverADialogAsksAboutUnsavedChangesOnce) {
    kv::test::WindowManager wm;
    ASSERT_TRUE(wm.ok()) << wm.error();
    const std::string book = kv::test::read_text(kvd_);
    auto editor = StartEditor(false);
    const std::string box = StartBox(*editor);
    ASSERT_NE(box, "");
    const std::string window = AnswerStartBox(*editor, box);
    ASSERT_NE(window, "");
    ASSERT_TRUE(kv::test::WaitForStillWindow(window, 1s)) << Err(editor.get());
    // Tool > New (PC Fax Address Book) > New Entry..., a name and a number, OK.
    Xdo({"windowfocus", "--sync", window});
    XdoKeys({"alt+t", "c", "e"}, editor->pid());
    const std::string entry = WaitForDialog("^PC Fax Speed Dial - ", window);
    ASSERT_NE(entry, "") << Err(editor.get());
    ASSERT_TRUE(kv::test::WaitForStillWindow(entry, 1s)) << Err(editor.get());
    Xdo({"windowfocus", "--sync", entry});
    Xdo({"type", "--delay", "60", "Bob"});
    XdoKeys({"Tab"});
    Xdo({"type", "--delay", "60", "0789"});
    XdoKeys({"Return"}, editor->pid());
    ASSERT_TRUE(kv::test::WaitUntil([&] { return !kv::test::WindowViewable(entry); }, kLongWait))
        << Err(editor.get());

    Xdo({"windowfocus", "--sync", window});
    XdoKeys({"alt+h", "a"}, editor->pid());
    const std::string about = WaitForDialog("^About$", window);
    ASSERT_NE(about, "") << Err(editor.get());
    ASSERT_TRUE(kv::test::WaitForStillWindow(about, 1s)) << Err(editor.get());
    ASSERT_TRUE(kv::test::WaitUntilWaitingForEvents(editor->pid())) << Err(editor.get());
    ::kill(editor->pid(), SIGTERM);
    const std::string question = WaitForDialog("^Brindlecote$", window);
    ASSERT_NE(question, "") << Err(editor.get());
    EXPECT_FALSE(kv::test::WindowViewable(about));
    ASSERT_TRUE(kv::test::WaitForStillWindow(question, 1s)) << Err(editor.get());
    ASSERT_TRUE(kv::test::WaitUntilWaitingForEvents(editor->pid())) << Err(editor.get());
    ::kill(editor->pid(), SIGTERM);
    ASSERT_TRUE(kv::test::WaitUntilSignalTaken(editor->pid(), SIGTERM)) << Err(editor.get());
    ASSERT_TRUE(kv::test::WaitUntilWaitingForEvents(editor->pid())) << Err(editor.get());
    std::vector<std::string> asking = kv::test::WindowsNamed("^Brindlecote$");
    asking.erase(std::remove(asking.begin(), asking.end(), window), asking.end());
    EXPECT_EQ(asking, std::vector<std::string>{question}) << "the question open, and no other";
    Xdo({"windowfocus", "--sync", question});
    Xdo({"key", "alt+n"});
    EXPECT_EQ(editor->wait(kCloseWait), 0) << Err(editor.get());
    EXPECT_EQ(kv::test::read_text(kvd_), book) << "No saves nothing";
}

} // namespace
