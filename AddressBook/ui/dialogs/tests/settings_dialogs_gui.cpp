// The settings, caution, Customize View, message texts and export dialogs
// on screen.
#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/uiaction.h>

#include "AddressBook/ui/dialogs/dlg_configuration.h"
#include "AddressBook/ui/dialogs/dlg_display_item_config.h"
#include "AddressBook/ui/dialogs/dlg_email_sub_comm.h"
#include "AddressBook/ui/dialogs/tests/dialogs_test_support.h"
#include "platform/ui/dlg_list_ctrl.h"
#include "platform/ui/prompt.h"
#include "tests/support/wx/wx_host.h"

namespace {

using namespace dialogs_test;

// Indexed by column id, so the order matters: 2 is ID, 3 is Name. The tests below give their
// orders in these ids.
const char16_t* const kTitles[] = {u"Type",
                                   u"Register / Group",
                                   u"ID",
                                   u"Name",
                                   u"Register / Group Information",
                                   u"Updated On",
                                   u"Phone Number",
                                   u"E-Mail Address",
                                   u"Server Type",
                                   u"Server Name / IP Address",
                                   u"Share Name",
                                   u"Path",
                                   u"Login Name",
                                   u"Port Number",
                                   u"Company",
                                   u"Note"};

// One entry for each title, with ids 0 to 15. The loop bound must follow the length of kTitles.
std::vector<_COLUMNDATA> Columns() {
    std::vector<_COLUMNDATA> columns;
    for (uint16_t id = 0; id < 16; ++id)
        columns.push_back({id, 100, kTitles[id]});
    return columns;
}

// Changes the control without sending an event, unlike a real click. That is enough for choices
// the dialog reads when OnOK runs, but not for testing a handler. A check box is toggled, so a
// second call undoes the first.
void Click(wxWindow* radio_or_check) {
    if (auto* r = dynamic_cast<wxRadioButton*>(radio_or_check))
        r->SetValue(true);
    if (auto* c = dynamic_cast<wxCheckBox*>(radio_or_check))
        c->SetValue(!c->GetValue());
}

using SettingsGui = DialogTest;

// Three dialogs are opened on the same config in turn. The first has no flag set, the second
// presses Reset and cancels, the third presses Reset and confirms.
TEST_F(SettingsGui, TheSettingsComeBackAsChosenAndResetOnlyOnOk) {
    _CONFIGDATA config;
    config.m_nFlags = 0;
    {
        CDlgConfiguration dlg(nullptr, config);
        ASSERT_TRUE(Open(dlg));
        EXPECT_FALSE(dlg.Control(CDlgConfiguration::kReset)->IsEnabled());
        EXPECT_TRUE(dlg.Ctl<wxRadioButton>(CDlgConfiguration::kSmallest)->GetValue());
        EXPECT_TRUE(dlg.Ctl<wxRadioButton>(CDlgConfiguration::kRealTime)->GetValue());
        // All three choices differ from what the dialog opened with, or the checks after OK could
        // pass with nothing read from the controls.
        Click(dlg.Control(CDlgConfiguration::kRetrieve));
        Click(dlg.Control(CDlgConfiguration::kPressEnter));
        Click(dlg.Control(CDlgConfiguration::kLargest));
        dlg.OnOK();
        EXPECT_EQ(dlg.Config().m_nRetrieveDevice, 0);
        EXPECT_EQ(dlg.Config().m_nSearchMode, 0);
        EXPECT_EQ(dlg.Config().m_nSpeedDial, 2);
    }
    // This flag is what enables the Reset button: with 0 it was disabled above.
    config.m_nFlags = 1;
    {
        CDlgConfiguration dlg(nullptr, config);
        ASSERT_TRUE(Open(dlg));
        Screenshot(&dlg, "dialog_130");
        EXPECT_TRUE(dlg.Control(CDlgConfiguration::kReset)->IsEnabled());
        // Reset shows at once by disabling its own button, although the dialog is then cancelled.
        dlg.OnReset();
        EXPECT_FALSE(dlg.Control(CDlgConfiguration::kReset)->IsEnabled());
        dlg.OnCancel();
        EXPECT_EQ(dlg.Result(), kv::ui::IDCANCEL);
    }
    {
        CDlgConfiguration dlg(nullptr, config);
        ASSERT_TRUE(Open(dlg));
        dlg.OnReset();
        dlg.OnOK();
        // With OK after Reset the flag goes from 1 to 0 in the dialog's result.
        EXPECT_EQ(dlg.Config().m_nFlags, 0);
    }
    CDlgConnectCaution caution(nullptr);
    ASSERT_TRUE(Open(caution));
    Screenshot(&caution, "dialog_164");
    Click(caution.Control(CDlgConnectCaution::kDoNotShow));
    caution.OnOK();
    EXPECT_EQ(caution.DoNotShowAgain(), 1);
}

TEST_F(SettingsGui, CustomizeViewOrdersTheOptionalColumns) {
    const std::vector<_COLUMNDATA> columns = Columns();
    // The position in the vector is the place of the column and the value is its id. Name (3)
    // stands before ID (2) here, so that a kept order can be told from the default one. All 16 ids
    // are present, which leaves the list of hidden columns empty.
    std::vector<uint16_t> order = {0, 1, 3, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    {
        CDlgDisplayItemConfig dlg(nullptr, order, columns);
        ASSERT_TRUE(Open(dlg));
        EXPECT_EQ(dlg.Hidden().GetItemCount(), 0);
        EXPECT_FALSE(dlg.Control(CDlgDisplayItemConfig::kAdd)->IsEnabled());
        // Columns 0 and 1 are not optional and do not appear in the list, so row 0 is id 3. Up has
        // nowhere to go from there and changes nothing; Down then swaps it with id 2 and puts it
        // at index 1.
        SelectRows(dlg.Shown(), {0});
        dlg.OnUp();
        EXPECT_EQ(CDlgDisplayItemConfig::Ids(dlg.Shown()).front(), 3);
        dlg.OnDown();
        EXPECT_EQ(CDlgDisplayItemConfig::Ids(dlg.Shown())[1], 3);
        dlg.OnCancel();
        // The moves happened only in the dialog's list: after Cancel the caller's order still has
        // 3 at index 2.
        EXPECT_EQ(order[2], 3);
    }
    {
        CDlgDisplayItemConfig dlg(nullptr, order, columns);
        ASSERT_TRUE(Open(dlg));
        // Reset brings back four optional columns, ids 2 to 5. On OK the fixed columns 0 and 1 are
        // put in front of them, so the 16 ids shrink to 0 to 5.
        dlg.OnReset();
        EXPECT_EQ(
            ColumnTexts(dlg.Shown(), 0),
            (std::vector<std::string>{"ID", "Name", "Register / Group Information", "Updated On"}));
        Screenshot(&dlg, "dialog_132");
        dlg.OnOK();
        EXPECT_EQ(order, (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));
    }
}

TEST_F(SettingsGui, DraggingOntoSelectItemsHidesAColumnAndOntoItsOwnListNothing) {
    const std::vector<_COLUMNDATA> columns = Columns();
    // Without the fixed columns 0 and 1 the shown list has three rows, ids 2, 3 and 4.
    std::vector<uint16_t> order = {0, 1, 2, 3, 4};
    CDlgDisplayItemConfig dlg(nullptr, order, columns);
    // Moves the real pointer, because the drag code asks for the mouse position itself and does
    // not take it from the event.
    wxUIActionSimulator sim;
    kv::test::WxScript script(60, 100);
    auto* self = &dlg;
    wxPoint from;
    auto centre = [](wxWindow& w) {
        const wxRect r = w.GetScreenRect();
        return wxPoint(r.x + r.width / 2, r.y + r.height / 2);
    };
    // Queues the steps that begin a drag on the first shown row. The lambdas run later, inside
    // DoModal, so from is filled in by the select step and read by those after it. Press and moves
    // are separate steps, letting the event loop handle each one, and the pointer travels in small
    // stages, up to (26, 10) from the row, so that the list sees a drag and not a click.
    auto start = [&](const std::string& n) {
        script
            .Do("select " + n,
                [&] {
                    SelectRows(self->Shown(), {0});
                    from = RowPoint(self->Shown(), 0);
                    sim.MouseMove(from);
                })
            .Do("press " + n, [&] { sim.MouseDown(); })
            .Do("move a " + n, [&] { sim.MouseMove(from + wxPoint(8, 4)); })
            .Do("move b " + n, [&] { sim.MouseMove(from + wxPoint(14, 6)); })
            .Do("move c " + n, [&] { sim.MouseMove(from + wxPoint(20, 8)); })
            .Do("move d " + n, [&] { sim.MouseMove(from + wxPoint(26, 10)); })
            .Then("dragging " + n, [&] { return self->Dragging(); });
    };
    script.Then("shown", [&] { return self->IsShown(); });
    start("own list");
    // The pointer is still over the list it started from, so the release ends the drag and all
    // three rows stay.
    script.Do("drop on its own list", [&] { sim.MouseUp(); }).Then("unchanged", [&] {
        return !self->Dragging() && self->Shown().GetItemCount() == 3;
    });
    // Row 0 is selected again, which is id 2. Dropping it on the hidden list leaves ids 3 and 4,
    // and OK stores 0, 1, 3, 4.
    start("onto select items");
    script.Do("over", [&] { sim.MouseMove(centre(self->Hidden())); })
        .Do("drop", [&] { sim.MouseUp(); })
        .Then("hidden", [&] { return self->Shown().GetItemCount() == 2; })
        .Do("ok", [&] { kv::test::Click(self, wxID_OK); });
    // The script must be started first: DoModal does not return until the script's last step has
    // pressed OK.
    script.Start();
    EXPECT_EQ(dlg.DoModal(), kv::ui::IDOK);
    EXPECT_EQ(script.failure(), "");
    EXPECT_EQ(order, (std::vector<uint16_t>{0, 1, 3, 4}));
}

// OK is pressed three times on bad text in one dialog. Each press gives one box and leaves the
// dialog open, so the boxes can be checked in order at the end.
TEST_F(SettingsGui, MessageTextsKeepToTheDevicesCharacters) {
    CAdrSubComm texts;
    texts.m_strSubject = u"Scan";
    texts.m_strBody = u"a\nb\nc";
    {
        CDlgEmailSubComm dlg(nullptr, texts);
        ASSERT_TRUE(Open(dlg));
        EXPECT_EQ(dlg.Ctl<wxTextCtrl>(CDlgEmailSubComm::kBody)->GetNumberOfLines(), 3);
        Screenshot(&dlg, "dialog_133");
        // An accented letter, given as two UTF-8 bytes, makes the subject invalid. The literal is
        // split because the c that follows would otherwise be read as another digit of the hex
        // escape.
        dlg.Ctl<wxTextCtrl>(CDlgEmailSubComm::kSubject)
            ->SetValue(wxString::FromUTF8("Subj\xc3\xa9"
                                          "ct"));
        dlg.OnOK();
        // The subject is put right first, so that the next refusal can only come from the body. A
        // tab is refused there, though line breaks are allowed.
        dlg.Ctl<wxTextCtrl>(CDlgEmailSubComm::kSubject)->SetValue("Subject");
        dlg.Ctl<wxTextCtrl>(CDlgEmailSubComm::kBody)->SetValue("a\tb");
        dlg.OnOK();
        EXPECT_FALSE(dlg.Ended());
        // 200 at most, each line break counting two: 198 + 2 + 1 is one too many.
        dlg.Ctl<wxTextCtrl>(CDlgEmailSubComm::kBody)->SetValue(std::string(198, 'x') + "\ny");
        dlg.OnOK();
        EXPECT_FALSE(dlg.Ended());
    }
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[2].text, "Please enter no more than 200 characters.");
    EXPECT_EQ(boxes[0].text, "Invalid characters in Subject Line.\\nYou can only use "
                             "alphanumeric(a-z A-Z 0-9) characters and symbols.");
    EXPECT_EQ(boxes[1].text, "Invalid characters in Message Body.\\nYou can only use "
                             "alphanumeric(a-z A-Z 0-9) characters and symbols.");
    EXPECT_EQ(texts.m_strSubject, u"Scan"); // nothing stored while refused
    {
        // Typed over three lines: stored with line feeds, shown again on three lines.
        CDlgEmailSubComm dlg(nullptr, texts);
        ASSERT_TRUE(Open(dlg));
        dlg.Ctl<wxTextCtrl>(CDlgEmailSubComm::kBody)->SetValue("one\ntwo\nthree");
        dlg.OnOK();
        EXPECT_EQ(dlg.Result(), kv::ui::IDOK);
    }
    EXPECT_EQ(texts.m_strBody, u"one\ntwo\nthree");
}

TEST_F(SettingsGui, ExportOffersTheBooksThereAreAndNamesTheSource) {
    {
        // With false there are no device books to export, so only the PC-FAX choice is left. OK
        // follows the file name: disabled while it is empty, enabled by out.csv, disabled again
        // when it is cleared.
        CDlgExportFrom dlg(nullptr, false);
        ASSERT_TRUE(Open(dlg));
        EXPECT_TRUE(dlg.Ctl<wxRadioButton>(CDlgExportFrom::kPcFax)->GetValue());
        EXPECT_FALSE(dlg.Control(CDlgExportFrom::kFax)->IsEnabled());
        EXPECT_FALSE(dlg.Control(CDlgExportFrom::kEmail)->IsEnabled());
        EXPECT_FALSE(dlg.Control(kv::ui::IDOK)->IsEnabled());
        dlg.Ctl<wxTextCtrl>(CDlgExportFrom::kFileName)->SetValue("out.csv");
        EXPECT_TRUE(dlg.Control(kv::ui::IDOK)->IsEnabled());
        dlg.Ctl<wxTextCtrl>(CDlgExportFrom::kFileName)->SetValue("");
        EXPECT_FALSE(dlg.Control(kv::ui::IDOK)->IsEnabled());
    }
    const std::string chosen = dir_.path() + "/fax.csv";
    // Queues the answer for the file prompt. It has to be there before OnBrowse, and one answer is
    // enough because only the fax case browses.
    Script("file save " + chosen + "\n");
    const struct {
        int radio;
        int source;
    } cases[] = {
        {CDlgExportFrom::kEmail, 2}, {CDlgExportFrom::kFax, 1}, {CDlgExportFrom::kPcFax, 0}};
    // With books present the dialog opens on Fax. Each case picks its own radio button and checks
    // the number Source returns for it: 0 for PC-FAX, 1 for Fax, 2 for E-Mail.
    for (const auto& c : cases) {
        CDlgExportFrom dlg(nullptr, true);
        ASSERT_TRUE(Open(dlg));
        EXPECT_TRUE(dlg.Ctl<wxRadioButton>(CDlgExportFrom::kFax)->GetValue());
        dlg.Ctl<wxRadioButton>(c.radio)->SetValue(true);
        if (c.source == 1) {
            dlg.OnBrowse();
            Screenshot(&dlg, "dialog_183");
        } else {
            dlg.Ctl<wxTextCtrl>(CDlgExportFrom::kFileName)->SetValue("book.csv");
        }
        dlg.OnOK();
        EXPECT_EQ(dlg.Result(), kv::ui::IDOK);
        EXPECT_EQ(dlg.Source(), c.source);
        if (c.source == 1) {
            // Widens the path one char at a time, which matches only as long as the path is plain
            // ASCII.
            EXPECT_EQ(dlg.GetFileName(), std::u16string(chosen.begin(), chosen.end()));
        }
    }
    // The log shows what the prompt was asked for: the proposed extension and the filter list, not
    // just the path that came back.
    EXPECT_NE(user_->Log().find("file\tsave\t" + chosen +
                                "\tcsv\tCSV File (*.csv)|*.csv|All "
                                "Files (*.*)|*.*\n"),
              std::string::npos)
        << user_->Log();
}

} // namespace
