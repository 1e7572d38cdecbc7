// Abif_Import as a wx program calls it: the wizard's pages, driven through
// their controls, for the editor's target masks, a CSV file and a vCard
// address book; pictures of the pages in 1033 and 2052.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/wizard.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/support/child_test.h"
#include "tests/support/files.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wx/label_texts.h"
#include "tests/support/wx/list_columns.h"
#include "tests/support/wx/wx_host.h"
#include "yarnstok.h"

namespace {

using kv::test::ClickNamed;
using kv::test::FindShown;

// Looks the wizard up at the moment of the click, so a script can be built before any wizard
// exists.
bool Press(int id) {
    return kv::test::Click(kv::test::ShownWizard(), id);
}
std::string Shots() {
    return std::string(KV_BINARY_DIR) + "/screenshots/";
}
// A picture of window once it has painted what the step before changed.
void ShotOf(wxWindow* window, const std::string& name) {
    kv::test::PumpWx(50);
    kv::test::SaveScreenshot(window, Shots() + name + ".png");
}
void Shot(const std::string& name) {
    ShotOf(kv::test::ShownWizard(), name);
}

// Runs the real Abif_Import with a script of steps that find controls by name and click them.
// Registry, prompts and data folder are redirected into a temporary directory, and a scripted
// prompt is answered from a file, so no step waits for a person.
class ImportWizardGui : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kv::test::StartWx())
            GTEST_SKIP() << "no DISPLAY (the gui tests run under xvfb-run)";
        env_.set("KV_REGISTRY_DIR", dir_.path());
        // Prompts are answered from the script file and recorded in the log, which tests read back
        // to see what the user would have been shown.
        env_.set("KV_PROMPT_SCRIPT", dir_.file("prompts"));
        env_.set("KV_PROMPT_LOG", dir_.file("prompts.log"));
        env_.set("XDG_DATA_HOME", dir_.path());
        kv::test::write_text(dir_.file("prompts"), "* OK\n* OK\n* OK\n");
        csv_ = dir_.file("in.csv");
        // One title line and three records. An import that skips the title line gives 3, which is
        // the number the confirmation page must show.
        kv::test::write_text(csv_, "Name,Fax\r\nAnn,03-1111\r\nBob,03-2222\r\nCy,03-3333\r\n");
        data_ = ABIFData_Create();
        // This e-mail record is a marker. A finished import to another list must remove it, and a
        // cancelled one must leave it in place.
        CAbifEMailData mail{};
        mail.number = 9;
        ABIFData_Add_EMail(data_, 1, &mail);
        Abif_Initialize(1033);
    }
    void TearDown() override {
        // TearDown runs even when SetUp has skipped the test, and then no container was made.
        if (data_)
            ABIFData_Delete(data_);
    }
    // Sets the file page's edit and presses Next.
    void FilePage(kv::test::WxScript& s, const std::string& path) {
        // Only adds steps to the script; nothing happens until Run starts it. Further steps can be
        // chained after it to follow the wizard past the file page.
        s.Then("file page", [] { return kv::test::OnWizardPage("dialog_104"); })
            .Do("path",
                [path] { kv::test::FindShownAs<wxTextCtrl>("IDC_1021")->ChangeValue(path); })
            .Then("next from file page", [] { return Press(wxID_FORWARD); });
    }
    // Starts the script before calling Abif_Import, because that call returns only when the wizard
    // is closed and the steps have to work its controls meanwhile. A step that could not be
    // completed is reported here as well as the result.
    AbifResult Run(kv::test::WxScript& s, int32_t mask, int32_t options = 0x200,
                   int32_t source = 0) {
        s.Start();
        const AbifResult r = Abif_Import(source, nullptr, mask, data_, options);
        EXPECT_EQ(s.failure(), "");
        return r;
    }
    std::string Prompts() { return kv::test::read_text(dir_.file("prompts.log")); }

    kv::test::TempDir dir_;
    kv::test::ScopedEnv env_;
    std::string csv_;
    AbifData* data_ = nullptr;
};

TEST_F(ImportWizardGui, Mask14CsvFinishImportsThreeFaxRecords) {
    // The variables captured by the steps are filled while Run is inside Abif_Import and are
    // checked after it returns.
    kv::test::WxScript s;
    bool fax_preselected = false, all_enabled = false;
    std::string count;
    FilePage(s, csv_);
    s.Then("destination", [] { return kv::test::OnWizardPage("dialog_105"); })
        .Do("check",
            [&] {
                // With mask 14 all three destinations are open and fax is already chosen, so Next
                // can be pressed without touching a radio button.
                fax_preselected = kv::test::FindShownAs<wxRadioButton>("IDC_1042")->GetValue();
                all_enabled = kv::test::FindShownAs<wxRadioButton>("IDC_1042")->IsEnabled() &&
                              kv::test::FindShownAs<wxRadioButton>("IDC_1043")->IsEnabled() &&
                              kv::test::FindShownAs<wxRadioButton>("IDC_1044")->IsEnabled();
                Shot("wizard_105_1033");
            })
        .Then("next to assignment", [] { return Press(wxID_FORWARD); })
        .Then("assignment", [] { return kv::test::OnWizardPage("dialog_107"); })
        .Do("assign",
            [] {
                // Selects a CSV column and then clicks the button of the row that takes it: column
                // 0 (Name) goes to row 501 and column 1 (Fax) to row 502.
                kv::test::FindShownAs<wxListBox>("IDC_1004")->SetSelection(0);
                ClickNamed("IDC_501");
                kv::test::FindShownAs<wxListBox>("IDC_1004")->SetSelection(1);
                ClickNamed("IDC_502");
                // This box makes the import skip the title line. Without it "Name,Fax" would count
                // as data and the first record would not be Ann.
                kv::test::FindShownAs<wxCheckBox>("IDC_1007")->SetValue(true);
                Shot("wizard_107_1033");
            })
        .Then("next to confirmation", [] { return Press(wxID_FORWARD); })
        .Then("line dialog", [] { return FindShown("dialog_110") != nullptr; })
        .Do("add all",
            [] {
                ShotOf(FindShown("dialog_110"), "wizard_110_1033");
                ClickNamed("IDC_1027");
            })
        .Then("ok", [] { return kv::test::Click(FindShown("dialog_110"), wxID_OK); })
        .Then("count",
              [&] {
                  // Holds the step back until the line dialog is gone and the label contains the
                  // number 3, so the count is not read from a page still being updated.
                  auto* text = kv::test::FindShownAs<wxStaticText>("IDC_1016");
                  if (FindShown("dialog_110") || !text)
                      return false;
                  count = text->GetLabel().utf8_string();
                  return count.find('3') != std::string::npos;
              })
        .Do("picture", [] { Shot("wizard_109_1033"); })
        .Then("finish", [] { return Press(wxID_FORWARD); });
    EXPECT_EQ(Run(s, 14), 0u);
    EXPECT_TRUE(fax_preselected);
    EXPECT_TRUE(all_enabled);
    EXPECT_EQ(count, "3 items will be imported.");
    ASSERT_EQ(ABIFData_GetCount_Fax(data_), 3);
    EXPECT_EQ(ABIFData_GetCount_EMail(data_), 0); // the other lists are emptied
    CAbifFaxData r{};
    ABIFData_GetAt_Fax(data_, 0, &r);
    // Copies 66 bytes, that is 33 UTF-16 units, starting right after the record's first two bytes.
    // The comparison stops at the first zero unit.
    char16_t name[33];
    std::memcpy(name, reinterpret_cast<const char*>(&r) + 2, sizeof name);
    EXPECT_EQ(std::u16string(name), u"Ann"); // the title line was skipped
}

// With mask 2 the destination page still appears, but PC fax is the only choice left enabled and
// is already selected. Cancelling there returns ABIF_ERR_CANCELLED, and the marker record must
// survive.
TEST_F(ImportWizardGui, Mask2OffersPcFaxOnlyAndCancelKeepsTheContainer) {
    kv::test::WxScript s;
    bool pcfax = false, others_off = false;
    FilePage(s, csv_);
    s.Then("destination", [] { return kv::test::OnWizardPage("dialog_105"); })
        .Do("check",
            [&] {
                pcfax = kv::test::FindShownAs<wxRadioButton>("IDC_1044")->GetValue() &&
                        kv::test::FindShownAs<wxRadioButton>("IDC_1044")->IsEnabled();
                others_off = !kv::test::FindShownAs<wxRadioButton>("IDC_1042")->IsEnabled() &&
                             !kv::test::FindShownAs<wxRadioButton>("IDC_1043")->IsEnabled();
            })
        .Then("cancel", [] { return Press(wxID_CANCEL); });
    EXPECT_EQ(Run(s, 2), ABIF_ERR_CANCELLED);
    EXPECT_TRUE(pcfax);
    EXPECT_TRUE(others_off);
    EXPECT_EQ(ABIFData_GetCount_EMail(data_), 1);
}

TEST_F(ImportWizardGui, Mask1NeverShowsTheDestinationAndNextWarnsOnce) {
    kv::test::WxScript s;
    bool seen_105 = false;
    // Called from the waiting steps in both directions, so that the destination page is noticed
    // even if it appears only for a moment between the pages expected.
    auto watch = [&] { seen_105 = seen_105 || kv::test::OnWizardPage("dialog_105"); };
    FilePage(s, csv_);
    s.Then("assignment",
           [&] {
               watch();
               return kv::test::OnWizardPage("dialog_107");
           })
        .Then("next without assignment", [] { return Press(wxID_FORWARD); })
        .Then("still there", [] { return kv::test::OnWizardPage("dialog_107"); })
        .Then("back", [] { return Press(wxID_BACKWARD); })
        .Then("file page again",
              [&] {
                  watch();
                  return kv::test::OnWizardPage("dialog_104");
              })
        .Then("cancel", [] { return Press(wxID_CANCEL); });
    EXPECT_EQ(Run(s, 1), ABIF_ERR_CANCELLED);
    EXPECT_FALSE(seen_105);
    const std::string log = Prompts();
    // The log has one line for each prompt, so one line break means one warning, although two
    // fields were missing.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("68\tOK"), std::string::npos) << log;
    // Both missing fields must be named in that single warning, in the order of the assignment
    // rows.
    const size_t name = log.find("Name"), number = log.find("Phone Number");
    EXPECT_TRUE(name != std::string::npos && number != std::string::npos && name < number) << log;
}

// An address book has no columns to assign, so the wizard goes from the destination page straight
// to confirmation, and Back must skip the assignment page in the same way. Going forward a second
// time and finishing checks that the records are imported once, not twice.
TEST_F(ImportWizardGui, WabSkipsTheAssignmentPageBothWays) {
    // The test vCard plugin is found through the WAB DLLPath key, whose default value is set to
    // its path here. The file lies in the folder named by KV_REGISTRY_DIR.
    kv::test::write_text(dir_.file("machine.reg"),
                         "Windows Registry Editor Version 5.00\r\n\r\n"
                         "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\WAB\\DLLPath]\r\n@=\"" +
                             std::string(KV_VCARD_PLUGIN) + "\"\r\n");
    const std::string vcf = dir_.file("book.vcf");
    // Two contacts, each with a fax number, written with differently ordered or missing TYPE
    // values. Both must come through as fax records.
    kv::test::write_text(vcf, "BEGIN:VCARD\r\nFN:Eve\r\nTEL;TYPE=WORK,FAX:0311\r\nEND:VCARD\r\n"
                              "BEGIN:VCARD\r\nFN:Fay\r\nTEL;TYPE=FAX:0322\r\nEND:VCARD\r\n");
    // Chooses every contact without a person at the address book's own picker.
    env_.set("KV_ADDRBOOK_PICK", "all");
    kv::test::WxScript s;
    bool seen_107 = false;
    std::string count;
    auto watch = [&] { seen_107 = seen_107 || kv::test::OnWizardPage("dialog_107"); };
    FilePage(s, vcf);
    s.Then("destination", [] { return kv::test::OnWizardPage("dialog_105"); })
        .Then("next", [] { return Press(wxID_FORWARD); })
        .Then("confirmation",
              [&] {
                  watch();
                  auto* text = kv::test::FindShownAs<wxStaticText>("IDC_1016");
                  if (!kv::test::OnWizardPage("dialog_109") || !text)
                      return false;
                  count = text->GetLabel().utf8_string();
                  return count.find('2') != std::string::npos;
              })
        .Then("back", [] { return Press(wxID_BACKWARD); })
        .Then("destination again",
              [&] {
                  watch();
                  return kv::test::OnWizardPage("dialog_105");
              })
        .Then("forward again", [] { return Press(wxID_FORWARD); })
        .Then("confirmation again",
              [&] {
                  watch();
                  return kv::test::OnWizardPage("dialog_109");
              })
        .Then("finish", [] { return Press(wxID_FORWARD); });
    // Source 1 selects the address book instead of the CSV file that the other tests read with
    // source 0.
    EXPECT_EQ(Run(s, 14, 0x200, 1), 0u);
    EXPECT_FALSE(seen_107);
    EXPECT_EQ(count, "2 items will be imported.");
    EXPECT_EQ(ABIFData_GetCount_Fax(data_), 2);
}

// Each target kind's pages show their texts whole: every label of every page
// and of "Select Data to Import", and, with rows in them, that dialog's two
// lists and the confirmation page's show every column name whole in the
// header's font beside the sort arrow, on each column in turn. Run once at
// the toolkit's font and once, as a child of
// ImportWizardFontGui.AtA14PointDesktopFontEveryTargetsPagesShowTheirTextsWhole,
// at a 14-point desktop font.
TEST_F(ImportWizardGui, EveryTargetsPagesShowTheirTextsWhole) {
    // In the child run this confirms that the larger font really took effect. Otherwise the test
    // could pass at the normal size and prove nothing about 14 points.
    if (kv::test::running_as_child_test()) {
        ASSERT_EQ(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetPointSize(), 14)
            << "the desktop font of settings.ini";
    }
    // Five columns give every target something to fill its rows with, and the two records leave
    // one row for each list of the line dialog.
    kv::test::write_text(csv_, "Name,Number,Company,Note,Mail\r\n"
                               "Ann,03-1111,Acme,first,ann@x.example\r\n"
                               "Bob,03-2222,Bolt,second,bob@x.example\r\n");
    const struct {
        const char* target;
        int32_t mask;
        const char* destination;   // the radio button, none where the page is not shown
        // The position in the vector is the assignment row and the value is the CSV column. For
        // e-mail, {0, 4} puts Name in the first row and Mail in the second, passing over the
        // columns between.
        std::vector<int> assigned; // the CSV column of each assignment row
    } cases[] = {
        {"fax only", 1, nullptr, {0, 1}},
        {"PC fax", 2, "IDC_1044", {0, 1, 2, 3}},
        {"fax", 14, "IDC_1042", {0, 1}},
        {"e-mail", 14, "IDC_1043", {0, 4}},
    };
    // Returns an empty string when every column name fits. A missing or empty list is reported as
    // text, because a check without rows would otherwise pass unnoticed.
    auto cut = [](const char* name) {
        auto* list = kv::test::FindShownAs<wxListCtrl>(name);
        if (list == nullptr || list->GetItemCount() == 0)
            return std::string(name) + " shows no rows\n";
        return kv::test::DescribeCutTexts(*list, {}, true);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // Each string collects descriptions of cut texts while the wizard runs, and all three must
        // still be empty at the end. Collecting them lets one run report problems on several pages
        // together.
        std::string in_dialog, on_page, labels;
        // The labels of the page shown (or of the dialog), after a first
        // idle time: the pages lay themselves out as they are shown.
        auto cut_labels = [&labels](const char* page, wxWindow* window) {
            kv::test::PumpWx(50);
            const std::string cut = kv::test::DescribeCutLabels(window);
            if (!cut.empty())
                labels += std::string(page) + ":\n" + cut;
        };
        // Makes a step function for one page. The page name is copied into the inner function,
        // since the parameter is gone when the step runs; the other captures refer to variables
        // that live until Run has returned.
        auto page_labels = [&](const char* page) {
            return [&, page] { cut_labels(page, kv::test::ShownWizard()); };
        };
        kv::test::WxScript s;
        // An extra step on the file page, placed before FilePage because that helper presses Next
        // and the page's labels could not be checked afterwards.
        s.Then("file page", [] {
             return kv::test::OnWizardPage("dialog_104");
         }).Do("file page's labels", page_labels("dialog_104"));
        FilePage(s, csv_);
        // A null destination marks the target for which the wizard leaves the destination page
        // out. Waiting for that page would stall the script.
        if (c.destination)
            s.Then("destination", [] { return kv::test::OnWizardPage("dialog_105"); })
                .Do("choose",
                    [&c] { kv::test::FindShownAs<wxRadioButton>(c.destination)->SetValue(true); })
                .Do("destination's labels", page_labels("dialog_105"))
                .Then("next to assignment", [] { return Press(wxID_FORWARD); });
        s.Then("assignment", [] { return kv::test::OnWizardPage("dialog_107"); })
            .Do("assignment's labels", page_labels("dialog_107"))
            .Do("assign",
                [&c] {
                    // Works through the rows in order. In the e-mail case row 1 selects column 4
                    // and clicks IDC_502, while PC fax goes on to IDC_504.
                    for (size_t row = 0; row < c.assigned.size(); ++row) {
                        kv::test::FindShownAs<wxListBox>("IDC_1004")->SetSelection(c.assigned[row]);
                        ClickNamed(wxString::Format("IDC_%d", int(501 + row)));
                    }
                    kv::test::FindShownAs<wxCheckBox>("IDC_1007")->SetValue(true);
                })
            .Then("next to confirmation", [] { return Press(wxID_FORWARD); })
            .Then("line dialog", [] { return FindShown("dialog_110") != nullptr; })
            .Do("one row to import",
                [&] {
                    auto* available = kv::test::FindShownAs<wxListCtrl>("IDC_1026");
                    // Moves just one of the two records, so that the available list and the import
                    // list both have a row when their headers are measured.
                    available->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
                    ClickNamed("IDC_1027");
                    in_dialog = cut("IDC_1026") + cut("IDC_1025");
                    cut_labels("dialog_110", FindShown("dialog_110"));
                })
            .Then("ok", [] { return kv::test::Click(FindShown("dialog_110"), wxID_OK); })
            .Then("confirmation",
                  [] { return kv::test::OnWizardPage("dialog_109") && !FindShown("dialog_110"); })
            .Do("check",
                [&] {
                    on_page = cut("IDC_1008");
                    cut_labels("dialog_109", kv::test::ShownWizard());
                })
            .Then("cancel", [] { return Press(wxID_CANCEL); });
        // Every pass ends in a cancel, so the container is unchanged and the next target starts
        // from the same state.
        EXPECT_EQ(Run(s, c.mask, 0), ABIF_ERR_CANCELLED);
        EXPECT_EQ(in_dialog, "");
        EXPECT_EQ(on_page, "");
        EXPECT_EQ(labels, "");
    }
}

// The pages at a 14-point desktop font, as a user who needs larger text sets
// it in their gtk-3.0/settings.ini: the toolkit reads it as the process
// starts, so the test runs in a child. The assignment rows' labels kept the
// template's 110 pixels and showed "&Phone Number:" as "Phone".
TEST(ImportWizardFontGui, AtA14PointDesktopFontEveryTargetsPagesShowTheirTextsWhole) {
    // Holds the child's settings and has to exist until the child has finished, which it does
    // because run_child_test returns the finished run.
    kv::test::TempDir config;
    std::filesystem::create_directories(config.path() + "/gtk-3.0");
    kv::test::write_text(config.path() + "/gtk-3.0/settings.ini",
                         "[Settings]\ngtk-font-name=DejaVu Sans 14\n");
    kv::test::ToolOptions options;
    // GTK looks for gtk-3.0/settings.ini below XDG_CONFIG_HOME, so only the child sees the larger
    // font and the user's own settings stay untouched.
    options.env = {{"XDG_CONFIG_HOME", config.path()}};
    // The child goes through the whole wizard four times, once for each target, with a pause for
    // layout at every page.
    options.timeout = std::chrono::seconds(240);
    const kv::test::ChildTestRun run =
        kv::test::run_child_test("ImportWizardGui.EveryTargetsPagesShowTheirTextsWhole", options);
    EXPECT_TRUE(run.passed) << run.output;
}

// Walks through every page in language 2052 and saves a picture of each, without comparing them
// with anything. What can fail is a page that does not appear or the final result.
TEST_F(ImportWizardGui, PicturesIn2052) {
    Abif_Initialize(2052);
    kv::test::WxScript s;
    s.Then("file page", [] { return kv::test::OnWizardPage("dialog_104"); })
        .Do("picture",
            [this] {
                // Sets the path before taking the picture, so the page is shown filled in and the
                // Next step that follows has a file to open.
                kv::test::FindShownAs<wxTextCtrl>("IDC_1021")->ChangeValue(csv_);
                Shot("wizard_104_2052");
            })
        .Then("next", [] { return Press(wxID_FORWARD); })
        .Then("destination", [] { return kv::test::OnWizardPage("dialog_105"); })
        .Do("picture", [] { Shot("wizard_105_2052"); })
        .Then("next", [] { return Press(wxID_FORWARD); })
        .Then("assignment", [] { return kv::test::OnWizardPage("dialog_107"); })
        .Do("assign",
            [] {
                // Taken before anything is assigned, so the picture shows the empty rows, whereas
                // the 1033 picture of this page shows them filled.
                Shot("wizard_107_2052");
                kv::test::FindShownAs<wxListBox>("IDC_1004")->SetSelection(0);
                ClickNamed("IDC_501");
                kv::test::FindShownAs<wxListBox>("IDC_1004")->SetSelection(1);
                ClickNamed("IDC_502");
            })
        .Then("next", [] { return Press(wxID_FORWARD); })
        .Then("line dialog", [] { return FindShown("dialog_110") != nullptr; })
        .Do("picture", [] { ShotOf(FindShown("dialog_110"), "wizard_110_2052"); })
        .Then("cancel dialog", [] { return kv::test::Click(FindShown("dialog_110"), wxID_CANCEL); })
        .Then("confirmation",
              [] { return kv::test::OnWizardPage("dialog_109") && !FindShown("dialog_110"); })
        .Do("picture", [] { Shot("wizard_109_2052"); })
        .Then("cancel", [] { return Press(wxID_CANCEL); });
    EXPECT_EQ(Run(s, 14), ABIF_ERR_CANCELLED);
    // The language set by Abif_Initialize outlasts the wizard, so it is put back for tests that
    // run later in the same process.
    Abif_Initialize(1033);
}

} // namespace
