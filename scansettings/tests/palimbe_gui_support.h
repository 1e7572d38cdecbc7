// The settings dialog in this process, under Xvfb: a private key store,
// prompt script, help log and TWAIN source folder per test, the program's
// folder (language and help files) in a temporary folder, and helpers that
// drive the dialog through wxUIActionSimulator.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/window.h>

#include "common/locale/locale.h"
#include "scansettings/menu_settings_dialog.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace kv::palimbe_test {

class DialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // The scripted source with this product name is the only data source;
    // "" leaves the source folder empty.
    void UseSource(const std::string& product);
    // palimbe.enu in LOCALE beside the program (the active language is then
    // "enu"); without it the loader falls back to "jpn".
    void AddEnglishLanguageFile();
    // The built English help book in LOCALE beside the program.
    void AddHelpBook(const std::string& name = "WyrandelENU.htb");
    // The user hive's text; writes it when given.
    std::string Hive() const;
    void WriteHive(const std::string& menu_settings_lines);

    // Starts the loader and creates, prepares and shows the dialog.
    CMenuSettingsDialog* Open();
    // Creates the dialog without preparing or showing it.
    CMenuSettingsDialog* CreateOnly();

    std::vector<int> Messages() const;
    std::string PromptLog() const;

    // Runs the event loop for a while.
    static void Pump(int ms = 100);
    // Runs the event loop until done() holds (true) or the time is up (false).
    static bool PumpUntil(const std::function<bool()>& done, int ms = 5000);
    void Click(wxWindow* w);
    // Moves a drop-down list `down` items on with the Down key, each step
    // waited for.
    void Choose(int id, int down);
    void Key(int keycode, int modifiers = 0);
    void Type(const std::string& text);
    void Screenshot(const std::string& name);

    template <class T> T* Ctrl(int id) { return dynamic_cast<T*>(dialog_->FindWindow(id)); }

    std::unique_ptr<kv::test::TempDir> temp_;
    std::string dir_;
    kv::test::ScopedEnv env_;
    LocaleProgram program_;
    CMenuSettingsDialog* dialog_ = nullptr;
    int exitCode_ = -1;
};

} // namespace kv::palimbe_test
