/*
 * Gives the dialog tests a private display, a running wxWidgets and a temporary world of registry
 * files, home folder, scan source and prompt script. The display and the toolkit are started once
 * for a suite, while the files and environment are made anew for each test. Tests open the dialog
 * through the fixture, send it simulated input and pump events until an effect shows. Results come
 * back through the exit code set by the dialog's callback, the hive file and the logs.
 */
#include "palimbe_gui_support.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <wx/app.h>
#include <wx/choice.h>
#include <wx/init.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include "scansettings/palimbe_strings.h"
#include "tests/support/files.h"
#include "tests/support/private_display.h"
#include "tests/support/run_tool.h"

namespace fs = std::filesystem;

namespace kv::palimbe_test {

namespace {

// Set only when every start-up step has succeeded; while it is false, SetUp skips the tests and
// gives the reason below.
bool g_wx_ready = false;
kv::test::PrivateDisplay* g_display = nullptr;
std::string g_skip_reason = "wxWidgets could not start on the private display";

} // namespace

void DialogTest::SetUpTestSuite() {
    if (g_wx_ready)
        return;
    // The simulated pointer and keys need a display no other test uses.
    if (!g_display)
        g_display = new kv::test::PrivateDisplay;
    if (!g_display->ok()) {
        g_skip_reason = g_display->error();
        return;
    }
    wxApp::SetInstance(new wxApp);
    // These are static because wxWidgets goes on using the arguments after this function has
    // returned.
    static int argc = 1;
    static char name[] = "palimbe_gui_tests";
    static char* argv[] = {name, nullptr};
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit())
        return;
    // The handlers are registered before any dialog is built from the resource, since they create
    // its controls.
    wxXmlResource::Get()->InitAllHandlers();
    if (!wxXmlResource::Get()->Load(KV_SOURCE_DIR "/scansettings/res/palimbe.xrc"))
        return;
    g_wx_ready = true;
}

void DialogTest::TearDownTestSuite() {
    if (g_wx_ready) {
        wxXmlResource::Get()->ClearHandlers();
        wxTheApp->OnExit();
        wxEntryCleanup();
        g_wx_ready = false;
    }
    // The display goes last, because wxWidgets still needs its connection while it shuts down.
    delete g_display;
    g_display = nullptr;
}

void DialogTest::SetUp() {
    if (!g_wx_ready)
        GTEST_SKIP() << g_skip_reason;
    temp_ = std::make_unique<kv::test::TempDir>("kv-palimbe");
    dir_ = temp_->path();
    for (const char* d : {"registry", "bin", "home", "sources", "scans"})
        fs::create_directories(dir_ + "/" + d);
    // Settings are redirected before a dialog exists, so a test touches neither the user's
    // registry files nor the real home folder.
    std::ofstream(dir_ + "/prompts") << "# every prompt gets its default answer\n";
    env_.set("KV_REGISTRY_DIR", dir_ + "/registry");
    env_.set("KV_PROMPT_SCRIPT", dir_ + "/prompts");
    env_.set("KV_PROMPT_LOG", dir_ + "/prompts.log");
    env_.set("KV_HELP_LOG", dir_ + "/help.log");
    env_.set("KV_TWAIN_SCRIPT", dir_ + "/source.script");
    env_.set("HOME", dir_ + "/home");
    // A fixed locale and no XDG variables make the language and the Documents folder the same on
    // every machine.
    env_.set("LANG", "C");
    env_.unset("LC_ALL");
    env_.unset("LC_MESSAGES");
    env_.unset("XDG_CONFIG_HOME");
    env_.unset("XDG_DOCUMENTS_DIR");
    program_ = {dir_ + "/bin/palimbe", kPalimbeStrings};
    UseSource("ZT Pelvorant M5570 QD Scanner");
}

void DialogTest::TearDown() {
    // A dialog that has already reported a code has closed itself; one still open is closed as a
    // cancel.
    if (dialog_ && exitCode_ < 0)
        dialog_->CloseDialog(2);
    dialog_ = nullptr;
    // TearDown also runs for a skipped test, when there may be no application to pump.
    if (g_wx_ready)
        Pump(50);
    LocaleTerm();
}

// Rebuilds the source folder from nothing, so the previous driver is gone. A product name adds the
// scripted source and tells it what to call itself.
void DialogTest::UseSource(const std::string& product) {
    fs::remove_all(dir_ + "/sources");
    fs::create_directories(dir_ + "/sources");
    if (!product.empty()) {
        fs::create_symlink(KV_BINARY_DIR "/platform/twain/sources/kvds_scripted.so",
                           dir_ + "/sources/kvds_scripted.so");
        std::ofstream(dir_ + "/source.script") << "product " << product << "\n";
    }
    std::ofstream(dir_ + "/registry/machine.reg")
        << "Windows Registry Editor Version 5.00\n\n"
        << "[HKEY_LOCAL_MACHINE\\Software\\Kelo Vekar\\TWAIN]\n"
        << "\"SourceFolder\"=\"" << dir_ << "/sources\"\n";
}

// One entry is enough: with this file present the language becomes "enu" the next time LocaleInit
// runs.
void DialogTest::AddEnglishLanguageFile() {
    fs::create_directories(dir_ + "/bin/LOCALE");
    std::ofstream(dir_ + "/bin/LOCALE/palimbe.enu") << "[Resource]\n1000=Vantorel\n";
}

// The same book is copied under the name asked for. Copying to a name that exists throws, so a
// test adds each name once.
void DialogTest::AddHelpBook(const std::string& name) {
    fs::create_directories(dir_ + "/bin/LOCALE");
    fs::copy_file(KV_BINARY_DIR "/scansettings/LOCALE/WyrandelENU.htb",
                  dir_ + "/bin/LOCALE/" + name);
}

std::string DialogTest::Hive() const {
    return kv::test::read_text(dir_ + "/registry/user.reg");
}

// Replaces the whole user hive, so values from before do not survive.
void DialogTest::WriteHive(const std::string& lines) {
    std::ofstream(dir_ + "/registry/user.reg")
        << "Windows Registry Editor Version 5.00\n\n"
        << "[HKEY_CURRENT_USER\\Software\\Kelo Vekar\\Kelo Vekar Pelvorant M5570 "
           "QD\\TwainDriver\\MenuSettings]\n"
        << lines;
}

CMenuSettingsDialog* DialogTest::CreateOnly() {
    auto* d = new CMenuSettingsDialog(program_, [this](int code) { exitCode_ = code; });
    if (!d->Create()) {
        // A dialog whose creation failed is released here, and the caller gets null.
        d->Destroy();
        return nullptr;
    }
    return d;
}

CMenuSettingsDialog* DialogTest::Open() {
    // The language is set up anew on each call, so files added since the last dialog count. The
    // initialisation then runs before the window is shown. The exit code is left as it was.
    LocaleTerm();
    LocaleInit(program_);
    dialog_ = CreateOnly();
    if (!dialog_)
        return nullptr;
    dialog_->OnInitDialog();
    dialog_->Show();
    dialog_->Raise();
    Pump(300);
    return dialog_;
}

std::string DialogTest::PromptLog() const {
    return kv::test::read_text(dir_ + "/prompts.log");
}

std::vector<int> DialogTest::Messages() const {
    std::vector<int> out;
    std::istringstream in(PromptLog());
    // Messages start with their number and folder prompts with a word, so the first character
    // tells them apart. The conversion stops at the tab: "4003", tab, "OK" gives 4003.
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] >= '0' && line[0] <= '9')
            out.push_back(std::atoi(line.c_str()));
    return out;
}

void DialogTest::Pump(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The loop runs at least once, even for zero milliseconds, and the short sleep keeps it from
    // taking a whole processor.
    do {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        wxTheApp->ProcessIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < end);
}

bool DialogTest::PumpUntil(const std::function<bool()>& done, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The condition is tested before the time, so one that already holds succeeds without any
    // pumping.
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        Pump(20);
    }
    return true;
}

void DialogTest::Click(wxWindow* w) {
    wxUIActionSimulator sim;
    wxRect r = w->GetScreenRect();
    sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
    // The pointer's move is handled before the button goes down, so the click reaches the right
    // window.
    Pump(50);
    sim.MouseClick();
    Pump(250);
}

void DialogTest::Choose(int id, int down) {
    auto* list = dynamic_cast<wxChoice*>(dialog_->FindWindow(id));
    ASSERT_NE(list, nullptr);
    // Without a window manager the keys go where the pointer is.
    wxUIActionSimulator sim;
    wxRect r = list->GetScreenRect();
    sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
    Pump(50);
    list->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return list->HasFocus(); })) << id << " takes no focus";
    // One key at a time, waiting for the selection to follow, so no key is lost. A failed
    // assertion leaves this helper but not the test, which is why callers check the selection
    // again.
    for (int i = 0; i < down; ++i) {
        const int next = list->GetSelection() + 1;
        Key(WXK_DOWN);
        ASSERT_TRUE(PumpUntil([&] { return list->GetSelection() == next; }))
            << id << " did not move to " << next;
    }
    Pump(150); // a list filled again gets its focus back
}

void DialogTest::Key(int keycode, int modifiers) {
    wxUIActionSimulator sim;
    sim.Char(keycode, modifiers);
    Pump(80);
}

void DialogTest::Type(const std::string& text) {
    wxUIActionSimulator sim;
    sim.Text(text.c_str());
    Pump(150);
}

void DialogTest::Screenshot(const std::string& name) {
    Pump(200);
    std::string folder = KV_BINARY_DIR "/test-artifacts/palimbe";
    fs::create_directories(folder);
    // The picture is optional: without the tool the test goes on, but a tool that is there and
    // fails is reported.
    if (kv::test::have_tool("import")) {
        auto r = kv::test::run_tool({"import", "-window", "root", folder + "/" + name + ".png"});
        EXPECT_TRUE(r.ok()) << r.err;
    }
}

} // namespace kv::palimbe_test
