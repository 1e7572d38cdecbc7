// The settings dialog itself under Xvfb: clicks and keys through
// wxUIActionSimulator, the key store it writes, the messages it shows.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <strings.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpfrm.h>
#include <wx/html/helpwnd.h>
#include <wx/html/htmlwin.h>
#include <wx/textctrl.h>

#include "common/settings/scan_settings.h"
#include "palimbe_gui_support.h"
#include "platform/ui/help_wx.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;
using kv::palimbe_test::DialogTest;

namespace {

// Returns the value lines stored under the MenuSettings key, or an empty text when the hive has no
// such key. Comparing this part alone keeps the file's header and other keys out of the
// expectations.
std::string Section(const std::string& hive) {
    const std::string head = "[HKEY_CURRENT_USER\\Software\\Kelo Vekar\\Kelo Vekar Pelvorant "
                             "M5570 QD\\TwainDriver\\MenuSettings]\n";
    size_t at = hive.find(head);
    if (at == std::string::npos)
        return "";
    // The search starts behind the heading, so it finds the next key. If this is the last key, the
    // substring below runs to the end of the file.
    size_t end = hive.find("\n[", at + head.size());
    std::string section =
        hive.substr(at + head.size(), end == std::string::npos ? end : end - at - head.size());
    // Blank lines at the end are reduced to the newline of the last value, so the result equals a
    // plain chain of value lines whether or not another key follows.
    while (section.size() > 1 && section.back() == '\n' && section[section.size() - 2] == '\n')
        section.pop_back();
    return section;
}

// Builds one number line as the hive stores it, with eight hexadecimal digits: Resolution 300
// becomes "Resolution"=dword:0000012c.
std::string Dword(const char* name, unsigned v) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "\"%s\"=dword:%08x\n", name, v);
    return buf;
}

using MenuSettingsDialogGui = DialogTest;

TEST_F(MenuSettingsDialogGui, ClicksAndKeysChangeAllSixSettingsAndOkSaves) {
    ASSERT_NE(Open(), nullptr);
    Screenshot("start");
    // First start: the defaults were written before the dialog showed.
    const std::string documents = dir_ + "/home/Documents";
    EXPECT_EQ(Section(Hive()), Dword("Scan type", 0) + Dword("Color mode", 0) +
                                   Dword("Resolution", 300) + Dword("Paper size", 0) +
                                   Dword("Open application", 0) + "\"Output folder\"=\"" +
                                   documents + "\"\n");

    // The hidden scan-source list, driven by its own selection event.
    wxChoice* source = Ctrl<wxChoice>(IDC_SCAN_FROM);
    ASSERT_FALSE(source->IsShown());
    // Setting the selection from code sends no event in wxWidgets, so the event a user's choice
    // would cause is built and sent by hand, with the index and the sending control filled in.
    source->SetSelection(1);
    wxCommandEvent picked(wxEVT_CHOICE, IDC_SCAN_FROM);
    picked.SetInt(1);
    picked.SetEventObject(source);
    source->ProcessWindowEvent(picked);

    // Keys on the lists, clicks on the edit, the check box and OK.
    Choose(IDC_RESOLUTION, 2); // 300 -> 150 dpi
    // 300 dpi is at index 2, so two Down keys end at index 4.
    EXPECT_EQ(Ctrl<wxChoice>(IDC_RESOLUTION)->GetSelection(), 4);
    Choose(IDC_PAPER, 1); // A4 -> A5
    EXPECT_EQ(Ctrl<wxChoice>(IDC_PAPER)->GetSelection(), 1);
    Click(Ctrl<wxTextCtrl>(IDC_FOLDER));
    // Typing replaces the selection; without it the new path would be inserted into the default
    // one.
    Ctrl<wxTextCtrl>(IDC_FOLDER)->SelectAll();
    Type(dir_ + "/scans");
    // Simulated keys arrive through the display's event queue, so the test waits for the text
    // instead of reading it at once.
    EXPECT_TRUE(PumpUntil([&] {
        return Ctrl<wxTextCtrl>(IDC_FOLDER)->GetValue().utf8_string() == dir_ + "/scans";
    })) << Ctrl<wxTextCtrl>(IDC_FOLDER)->GetValue().utf8_string();
    // The image type is changed after the other lists and the folder, because this change fills
    // the lists again and could lose what was set before.
    Choose(IDC_IMAGE_TYPE, 3); // 24-bit -> line art
    ASSERT_EQ(Ctrl<wxChoice>(IDC_IMAGE_TYPE)->GetSelection(), 3);
    // The lists were filled again; what was typed and chosen stays.
    EXPECT_EQ(Ctrl<wxTextCtrl>(IDC_FOLDER)->GetValue().utf8_string(), dir_ + "/scans");
    EXPECT_EQ(Ctrl<wxChoice>(IDC_RESOLUTION)->GetSelection(), 4);
    EXPECT_EQ(Ctrl<wxChoice>(IDC_PAPER)->GetSelection(), 1);
    EXPECT_EQ(Ctrl<wxChoice>(IDC_SCAN_FROM)->GetSelection(), 1);
    Click(Ctrl<wxCheckBox>(IDC_OPEN_APPLICATION));
    EXPECT_TRUE(PumpUntil([&] { return Ctrl<wxCheckBox>(IDC_OPEN_APPLICATION)->GetValue(); }));
    Screenshot("changed");

    Click(Ctrl<wxButton>(IDC_OK));
    // The dialog reports its end through a callback that stores the code: 1 for OK, 2 for a
    // cancel.
    EXPECT_TRUE(PumpUntil([&] { return exitCode_ == 1; }));
    EXPECT_TRUE(Messages().empty()) << PromptLog();
    // The lists are stored by index, except for the resolution, which is stored in dpi: index 4 is
    // written as 150.
    EXPECT_EQ(Section(Hive()), Dword("Scan type", 1) + Dword("Color mode", 3) +
                                   Dword("Resolution", 150) + Dword("Paper size", 1) +
                                   Dword("Open application", 1) + "\"Output folder\"=\"" + dir_ +
                                   "/scans\"\n");
    // The push-scan program's reader sees the same record.
    MenuSettings read{};
    ASSERT_TRUE(LoadSettings(read, "enu"));
    EXPECT_EQ(read.ScanType, 1u);
    EXPECT_EQ(read.ColorMode, 3u);
    EXPECT_EQ(read.Resolution, 150u);
    EXPECT_EQ(read.PaperSize, 1u);
    EXPECT_EQ(read.OpenApplication, 1u);
    EXPECT_EQ(std::string(read.OutputFolder), dir_ + "/scans");
}

TEST_F(MenuSettingsDialogGui, EnterSavesAndEscapeCancels) {
    // The folder named here is one that SetUp creates, so that OK will accept it.
    WriteHive(Dword("Paper size", 2) + "\"Output folder\"=\"" + dir_ + "/scans\"\n");
    ASSERT_NE(Open(), nullptr);
    // Taken after the dialog has opened, so a difference later can only come from how it was
    // closed.
    const std::string before = Hive();
    Click(Ctrl<wxTextCtrl>(IDC_FOLDER));
    Key(WXK_ESCAPE);
    EXPECT_TRUE(PumpUntil([&] { return exitCode_ == 2; }));
    EXPECT_EQ(Hive(), before);

    // The fixture reads a negative code as a dialog still open. Open does not reset it, so a test
    // that opens a second dialog has to.
    exitCode_ = -1;
    ASSERT_NE(Open(), nullptr);
    Click(Ctrl<wxTextCtrl>(IDC_FOLDER));
    Key(WXK_RETURN);
    EXPECT_TRUE(PumpUntil([&] { return exitCode_ == 1; }));
}

TEST_F(MenuSettingsDialogGui, StoredValuesOutsideTheirRangesShowAndSaveClamped) {
    const std::string documents = dir_ + "/home/Documents";
    // Each case gives the stored lines, then the selections, check box and folder the dialog
    // should show for them. Resolution index 2 is 300 dpi, which replaces the stored 250. The
    // check box takes 5 as set and saves it as 1. The long folder has 300 bytes, more than the 259
    // the record holds, so the Documents folder appears instead.
    struct Case {
        const char* what;
        std::string lines;
        int type, source, paper, resolution_index;
        bool open;
        std::string folder;
    } cases[] = {
        {"out of range",
         Dword("Scan type", 2) + Dword("Color mode", 7) + Dword("Resolution", 250) +
             Dword("Paper size", 6) + Dword("Open application", 5) + "\"Output folder\"=\"" + dir_ +
             "/scans\"\n",
         0, 0, 0, 2, true, dir_ + "/scans"},
        // The key store terminates every string it holds; unterminated text
        // reaches it only as bytes.
        {"unterminated folder", "\"Output folder\"=hex:2f,74,6d,70\n", 0, 0, 0, 2, false,
         documents},
        {"300-byte folder", "\"Output folder\"=\"/" + std::string(299, 'f') + "\"\n", 0, 0, 0, 2,
         false, documents},
        {"string resolution", "\"Resolution\"=\"600\"\n", 0, 0, 0, 2, false, documents},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case left 1 here, and the wait for OK below would otherwise end before the
        // dialog had closed.
        exitCode_ = -1;
        WriteHive(c.lines);
        ASSERT_NE(Open(), nullptr);
        EXPECT_EQ(Ctrl<wxChoice>(IDC_IMAGE_TYPE)->GetSelection(), c.type);
        EXPECT_EQ(Ctrl<wxChoice>(IDC_SCAN_FROM)->GetSelection(), c.source);
        EXPECT_EQ(Ctrl<wxChoice>(IDC_PAPER)->GetSelection(), c.paper);
        EXPECT_EQ(Ctrl<wxChoice>(IDC_RESOLUTION)->GetSelection(), c.resolution_index);
        EXPECT_EQ(Ctrl<wxCheckBox>(IDC_OPEN_APPLICATION)->GetValue(), c.open);
        EXPECT_EQ(Ctrl<wxTextCtrl>(IDC_FOLDER)->GetValue().utf8_string(), c.folder);
        // OK refuses a folder that does not exist, so the expected one is created first.
        fs::create_directories(c.folder);
        Click(Ctrl<wxButton>(IDC_OK));
        ASSERT_TRUE(PumpUntil([&] { return exitCode_ == 1; })) << PromptLog();
        std::string saved = Section(Hive());
        // Each line is looked for separately, so the order of the values in the section does not
        // matter.
        for (const std::string& value :
             {Dword("Scan type", 0), Dword("Color mode", 0), Dword("Resolution", 300),
              Dword("Paper size", 0), Dword("Open application", c.open ? 1 : 0),
              "\"Output folder\"=\"" + c.folder + "\"\n"})
            EXPECT_NE(saved.find(value), std::string::npos) << value << saved;
    }
}

TEST_F(MenuSettingsDialogGui, FillControlsShowsLetterForAnUnknownPaperUnlessJapanese) {
    // The run without a language file has to come first, since the file added for the second run
    // stays in the test's directory.
    for (bool english : {false, true}) {
        SCOPED_TRACE(english ? "enu" : "jpn");
        if (english)
            AddEnglishLanguageFile();
        ASSERT_NE(Open(), nullptr);
        EXPECT_EQ(strcasecmp(LocaleGetLanguage().c_str(), english ? "enu" : "jpn"), 0)
            << LocaleGetLanguage();
        // The value is put straight into the live settings, past the checks made on loading, so
        // that FillControls alone has to deal with it.
        dialog_->Settings().PaperSize = 6;
        dialog_->FillControls();
        EXPECT_EQ(Ctrl<wxChoice>(IDC_PAPER)->GetSelection(), english ? 3 : 0);
        // FillControls also writes its replacement back into the settings, so the list and the
        // record agree: 3 with the English file, 0 without.
        EXPECT_EQ(dialog_->Settings().PaperSize, english ? 3u : 0u);
        dialog_->CloseDialog(2);
        Pump();
        // Removing the hive makes the next pass start from the defaults again.
        fs::remove(dir_ + "/registry/user.reg");
    }
}

TEST_F(MenuSettingsDialogGui, FirstStartWritesTheDefaultsPaperByLanguage) {
    for (bool english : {false, true}) {
        SCOPED_TRACE(english ? "with palimbe.enu" : "without a language file");
        // A missing hive is what makes this a first start, so it is removed before each pass.
        fs::remove(dir_ + "/registry/user.reg");
        if (english)
            AddEnglishLanguageFile();
        ASSERT_NE(Open(), nullptr);
        EXPECT_EQ(Section(Hive()),
                  Dword("Scan type", 0) + Dword("Color mode", 0) + Dword("Resolution", 300) +
                      Dword("Paper size", english ? 3 : 0) + Dword("Open application", 0) +
                      "\"Output folder\"=\"" + dir_ + "/home/Documents\"\n");
        // SetUp creates just the home folder; Documents appears because the dialog was opened.
        EXPECT_TRUE(fs::is_directory(dir_ + "/home/Documents"));
        dialog_->CloseDialog(2);
        Pump();
    }
}

TEST_F(MenuSettingsDialogGui, BadFoldersAndStoresShowTheirMessagesAndStayOpen) {
    fs::create_directories(dir_ + "/dir");
    WriteHive("\"Output folder\"=\"" + dir_ + "/scans\"\n");
    ASSERT_NE(Open(), nullptr);
    const std::string before = Hive();
    wxTextCtrl* edit = Ctrl<wxTextCtrl>(IDC_FOLDER);
    // Empty and blank texts give message 4005. A missing folder and a text of nothing but
    // separators give 4002.
    struct Case {
        std::string folder;
        int message;
    } cases[] = {
        {"", 4005},
        {"   ", 4005},
        {dir_ + "/missing", 4002},
        {"////", 4002},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        // The old log has to go, or the wait below would end at once on the previous case's
        // message.
        fs::remove(dir_ + "/prompts.log");
        // ChangeValue replaces the text without sending a text event.
        edit->ChangeValue(wxString::FromUTF8(c.folder));
        Click(Ctrl<wxButton>(IDC_OK));
        // The result of the wait is not checked here; if no message comes, the next comparison
        // fails and shows an empty list.
        PumpUntil([&] { return !Messages().empty(); });
        EXPECT_EQ(Messages(), std::vector<int>{c.message});
        EXPECT_EQ(exitCode_, -1) << "the dialog stays open";
        // After the message the focus is back in the folder edit, ready for a correction.
        EXPECT_TRUE(edit->HasFocus());
        EXPECT_EQ(Hive(), before);
    }
    // A store that cannot take the settings.
    fs::remove(dir_ + "/prompts.log");
    edit->ChangeValue(wxString::FromUTF8(dir_ + "/dir"));
    // The path runs through the prompts script, which is a regular file, so no store can be
    // created below it and saving fails although the folder itself is valid.
    env_.set("KV_REGISTRY_DIR", dir_ + "/prompts/not-a-folder");
    Click(Ctrl<wxButton>(IDC_OK));
    PumpUntil([&] { return !Messages().empty(); });
    EXPECT_EQ(Messages(), std::vector<int>{4003});
    // A log line holds the message number, the answer, the kind, the title and the text, separated
    // by tabs.
    EXPECT_NE(PromptLog().find("4003\tOK\terror\tVantorel\tUnable to save."), std::string::npos);
    EXPECT_EQ(exitCode_, -1);
    // Several separators at the end: checked with one, saved as typed.
    env_.set("KV_REGISTRY_DIR", dir_ + "/registry");
    edit->ChangeValue(wxString::FromUTF8(dir_ + "/dir///"));
    Click(Ctrl<wxButton>(IDC_OK));
    EXPECT_TRUE(PumpUntil([&] { return exitCode_ == 1; }));
    EXPECT_NE(Hive().find("\"Output folder\"=\"" + dir_ + "/dir///\"\n"), std::string::npos);
}

TEST_F(MenuSettingsDialogGui, FolderEditTakesNoMoreThanTheRecordHolds) {
    WriteHive("\"Output folder\"=\"" + dir_ + "/scans\"\n");
    ASSERT_NE(Open(), nullptr);
    wxTextCtrl* edit = Ctrl<wxTextCtrl>(IDC_FOLDER);
    Click(edit);
    edit->SelectAll();
    Key(WXK_DELETE);
    // 85 three-byte characters (255 bytes), then two ASCII ones: the next
    // three-byte character would pass 259 bytes.
    std::string kanji;
    for (int i = 0; i < 85; ++i)
        kanji += "\xE6\x96\x87";
    // WriteText inserts at the cursor as typing does, so the edit's limits apply. The text stands
    // at 257 bytes after this call, and the next insertion would make 260.
    edit->WriteText(wxString::FromUTF8(kanji + "ab"));
    edit->WriteText(wxString::FromUTF8("\xE6\x96\x87"));
    EXPECT_EQ(edit->GetValue().utf8_string(), kanji + "ab");
    // 128 characters at most, even when they are few bytes.
    edit->SetValue("");
    edit->WriteText(std::string(130, 'a'));
    EXPECT_EQ(edit->GetValue().size(), 0u) << "a paste past the limit is refused whole";
    edit->WriteText(std::string(128, 'a'));
    // At exactly 128 characters the text is accepted, and the one typed after it is dropped.
    Type("b");
    EXPECT_EQ(edit->GetValue(), wxString(std::string(128, 'a')));
}

TEST_F(MenuSettingsDialogGui, LongerFolderFromTheStoreIsShownWhole) {
    // 201 characters are more than can be typed but fit in the 259 bytes of the record. The
    // character limit holds for input, not for a folder loaded from the store.
    const std::string folder = "/" + std::string(200, 'x');
    WriteHive("\"Output folder\"=\"" + folder + "\"\n");
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(Ctrl<wxTextCtrl>(IDC_FOLDER)->GetValue().utf8_string(), folder);
}

TEST_F(MenuSettingsDialogGui, BrowseFillsTheFolderAndDefaultsSaveNothing) {
    fs::create_directories(dir_ + "/picked");
    // Two answers for two clicks on Browse, used in this order.
    std::ofstream(dir_ + "/prompts") << "folder " << dir_ << "/picked\nfolder CANCEL\n";
    // Every stored value differs from its default, so each check after the click on Defaults
    // proves a change.
    WriteHive(Dword("Scan type", 1) + Dword("Color mode", 2) + Dword("Resolution", 600) +
              Dword("Paper size", 5) + Dword("Open application", 1) + "\"Output folder\"=\"" +
              dir_ + "/scans\"\n");
    ASSERT_NE(Open(), nullptr);
    const std::string before = Hive();
    wxTextCtrl* edit = Ctrl<wxTextCtrl>(IDC_FOLDER);
    Click(Ctrl<wxButton>(IDC_BROWSE));
    EXPECT_TRUE(PumpUntil([&] { return edit->GetValue().utf8_string() == dir_ + "/picked"; }));
    // Equal start and end would mean a bare cursor; the difference has to be the length of the
    // text.
    long from = 0, to = 0;
    edit->GetSelection(&from, &to);
    EXPECT_EQ(to - from, long(edit->GetValue().size())) << "the whole text is selected";
    Click(Ctrl<wxButton>(IDC_BROWSE)); // cancelled: the text stays
    // A cancel changes nothing in the dialog, so the log is the one sign that the prompt has come
    // and gone.
    PumpUntil([&] { return PromptLog().find("CANCEL") != std::string::npos; });
    EXPECT_EQ(edit->GetValue().utf8_string(), dir_ + "/picked");
    // The last field is the folder the prompt started in: the stored one for the first click, the
    // picked one for the second.
    EXPECT_NE(
        PromptLog().find("folder\t" + dir_ + "/picked\t&Output Destination:\t" + dir_ + "/scans\n"),
        std::string::npos)
        << PromptLog();
    EXPECT_NE(PromptLog().find("folder\tCANCEL\t&Output Destination:\t" + dir_ + "/picked\n"),
              std::string::npos)
        << PromptLog();

    Click(Ctrl<wxButton>(IDC_DEFAULTS));
    PumpUntil([&] { return Ctrl<wxChoice>(IDC_IMAGE_TYPE)->GetSelection() == 0; });
    EXPECT_EQ(Ctrl<wxChoice>(IDC_SCAN_FROM)->GetSelection(), 0);
    EXPECT_EQ(Ctrl<wxChoice>(IDC_IMAGE_TYPE)->GetSelection(), 0);
    EXPECT_EQ(Ctrl<wxChoice>(IDC_RESOLUTION)->GetSelection(), 2);
    EXPECT_EQ(Ctrl<wxChoice>(IDC_PAPER)->GetSelection(), 0); // no language file: "jpn"
    EXPECT_FALSE(Ctrl<wxCheckBox>(IDC_OPEN_APPLICATION)->GetValue());
    EXPECT_EQ(edit->GetValue().utf8_string(), dir_ + "/home/Documents");
    EXPECT_EQ(Hive(), before) << "Defaults save nothing";
    Click(Ctrl<wxButton>(IDC_CANCEL));
    EXPECT_TRUE(PumpUntil([&] { return exitCode_ == 2; }));
    EXPECT_EQ(Hive(), before);
}

TEST_F(MenuSettingsDialogGui, DriverCheckDecidesWhatCanBeChanged) {
    // The product name is in lower case here and in mixed case in SetUp, and both are accepted, so
    // the comparison ignores case.
    UseSource("zt pelvorant m5570 qd scanner");
    // Without a book the Help button would be disabled and the loop below would fail on it.
    AddHelpBook();
    ASSERT_NE(Open(), nullptr);
    for (int id : {1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 3, 1010, 5, 1, 2, 4})
        EXPECT_TRUE(dialog_->FindWindow(id)->IsEnabled()) << id;
    EXPECT_TRUE(Messages().empty());
    dialog_->CloseDialog(2);
    Pump();

    // An empty name leaves the source folder empty, so the next dialog finds no driver.
    UseSource("");
    exitCode_ = -1;
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(Messages(), std::vector<int>{4001});
    EXPECT_NE(PromptLog().find("4001\tOK\terror\tVantorel\tNo scan driver has been registered."),
              std::string::npos);
    // Cancel and Help are left out of this list: without a driver the user can still leave the
    // dialog or read the help.
    for (int id : {1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 3, 1010, 5, 1})
        EXPECT_FALSE(dialog_->FindWindow(id)->IsEnabled()) << id;
    EXPECT_TRUE(Ctrl<wxButton>(IDC_CANCEL)->IsEnabled());
    EXPECT_TRUE(Ctrl<wxButton>(IDC_HELP)->IsEnabled());
    Screenshot("no-driver");
    Click(Ctrl<wxButton>(IDC_CANCEL));
    EXPECT_TRUE(PumpUntil([&] { return exitCode_ == 2; }));
}

TEST_F(MenuSettingsDialogGui, HelpOpensTopic1000OrIsDisabledWithoutABook) {
    ASSERT_NE(Open(), nullptr);
    // A missing book disables the button and shows no message.
    EXPECT_FALSE(Ctrl<wxButton>(IDC_HELP)->IsEnabled());
    EXPECT_TRUE(Messages().empty());
    dialog_->CloseDialog(2);
    Pump();

    // The dialog that is open does not notice a book added later, so the first one is closed and a
    // new one opened after the copy.
    AddHelpBook("WyrandelENU.htb");
    exitCode_ = -1;
    ASSERT_NE(Open(), nullptr);
    ASSERT_TRUE(Ctrl<wxButton>(IDC_HELP)->IsEnabled());
    Click(Ctrl<wxButton>(IDC_HELP));
    PumpUntil([&] { return fs::exists(dir_ + "/help.log"); });
    EXPECT_EQ(kv::test::read_text(dir_ + "/help.log"),
              "html\t" + dir_ + "/bin/LOCALE/WyrandelENU.htb\t15\t1000\n");

    // The program's own back end: the book opens at the settings topic.
    auto* help = new kv::ui::WxHelpBackend;
    // The back end is handed over here and the raw pointer is kept only to look at its window. It
    // must not be used after the back end is replaced below.
    kv::ui::SetGuiHelpBackend(std::unique_ptr<kv::ui::HelpBackend>(help));
    Click(Ctrl<wxButton>(IDC_HELP));
    PumpUntil([&] { return help->controller().GetFrame() != nullptr; });
    // The frame exists before its page has loaded, so the events run a little longer before the
    // page name is read.
    Pump(300);
    wxHtmlHelpFrame* frame = help->controller().GetFrame();
    ASSERT_NE(frame, nullptr);
    wxHtmlWindow* html = frame->GetHelpWindow()->GetHtmlWindow();
    EXPECT_TRUE(html->GetOpenedPage().EndsWith("settings.html")) << html->GetOpenedPage();
    Screenshot("help");
    // The back end is global, so it is taken out again before other tests run.
    kv::ui::SetGuiHelpBackend(nullptr);
    Pump();
}

TEST_F(MenuSettingsDialogGui, HiddenSourceRowClosesItsGap) {
    // CreateOnly does not prepare the language texts as Open does, so it is done here first.
    LocaleTerm();
    LocaleInit(program_);
    CMenuSettingsDialog* plain = CreateOnly();
    ASSERT_NE(plain, nullptr);
    // This dialog has been created but not initialised, so its layout still has the scan-source
    // row in place.
    const DialogLayout before = plain->CurrentLayout();
    // The fixture does not keep track of this dialog, so the test has to destroy it itself.
    plain->Destroy();
    ASSERT_NE(Open(), nullptr);
    const DialogLayout after = dialog_->CurrentLayout();
    const DialogLayout expected = CloseScanSourceGap(before);
    for (int id : {1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 3, 1010, 5, 1, 2, 4})
        EXPECT_EQ(after.controls.at(id), expected.controls.at(id)) << id;
    // These checks compare rows directly with the old layout, so they do not depend on
    // CloseScanSourceGap being right.
    EXPECT_EQ(after.controls.at(1008), before.controls.at(1006));
    EXPECT_EQ(after.controls.at(1009), before.controls.at(1007));
    EXPECT_EQ(after.clientWidth, before.clientWidth);
    EXPECT_EQ(after.clientHeight, before.clientHeight - before.controls.at(1001).height);
    EXPECT_FALSE(dialog_->FindWindow(1000)->IsShown());
    EXPECT_FALSE(dialog_->FindWindow(1001)->IsShown());
    // The drop-down lists keep their natural height.
    EXPECT_EQ(before.controls.at(1001).height, wxChoice(dialog_, wxID_ANY).GetBestSize().y);
}

} // namespace
