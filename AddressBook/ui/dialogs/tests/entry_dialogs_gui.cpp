// The printer book's entry dialogs on screen: the id the document chose,
// the caption as the user types, the checks on OK in their order with
// their exact texts, the duplicate and id-taken questions and the groups.
#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/uiaction.h>

#include "AddressBook/model/adr_data.h"
#include "AddressBook/ui/dialogs/dlg_kvo_member.h"
#include "AddressBook/ui/dialogs/tests/dialogs_test_support.h"
#include "platform/ui/prompt.h"
#include "tests/support/wx/wx_host.h"

namespace {

using namespace dialogs_test;

CAdrMemberKvoFax Fax(uint16_t id, const std::u16string& name, const std::u16string& number) {
    CAdrMemberKvoFax f;
    f.SetId(id);
    f.SetName(name);
    f.m_strFaxNumber = number;
    return f;
}

CAdrMemberKvoEmail Email(uint16_t id, const std::u16string& name, const std::u16string& address) {
    CAdrMemberKvoEmail e;
    e.SetId(id);
    e.SetName(name);
    e.m_strMailAddress = address;
    return e;
}

// Holds the book the dialogs work on. Tests call OnOK themselves on a dialog shown without a modal
// loop, then read the boxes logged, whether the dialog ended and with what result.
class EntryGui : public DialogTest {
protected:
    // Types text into edit number as the user does: select all, then keys.
    void SetText(CQuillmereDialog& dlg, int number, const wxString& text) {
        // SetValue replaces the whole text at once and sends a text event. No key passes through
        // the edit, so anything that filters keys is not met on this path.
        dlg.Ctl<wxTextCtrl>(number)->SetValue(text);
    }
    // Setting the box from code sends no event, so one is built as a click would send it, with the
    // value 1 for checked. As a command event it can travel up from the box to the dialog.
    void SpecifyId(CQuillmereDialog& dlg) {
        auto* check = dlg.Ctl<wxCheckBox>(CDlgKvoMember::kSpecifyId);
        check->SetValue(true);
        wxCommandEvent e(wxEVT_CHECKBOX, check->GetId());
        e.SetEventObject(check);
        e.SetInt(1);
        check->GetEventHandler()->ProcessEvent(e);
    }
    // gtest builds a new fixture for each test, so the book starts empty and holds just what the
    // test puts in.
    CAdrData book_;
};

// One OK gives one box that lists every empty field together. The id is missing from the first
// list because the edit still holds 007; the second follows after the edit is enabled and emptied.
// Neither OK ends the dialog.
TEST_F(EntryGui, ANewFaxEntryShowsItsIdAndNamesEveryMissingField) {
    CAdrMemberKvoFax entry = Fax(7, u"", u"");
    CDlgKvoFaxMember dlg(nullptr, book_, entry);
    ASSERT_TRUE(Open(dlg));
    auto* id = dlg.Ctl<wxTextCtrl>(CDlgKvoMember::kIdEdit);
    EXPECT_EQ(id->GetValue(), "007");
    EXPECT_FALSE(id->IsEnabled());
    // No fax group in the book: nothing to choose.
    EXPECT_FALSE(dlg.Control(CDlgKvoMember::kGroupList)->IsEnabled());
    EXPECT_FALSE(dlg.Control(CDlgKvoMember::kMembership)->IsEnabled());
    Screenshot(&dlg, "dialog_135_new");

    dlg.OnOK();
    SpecifyId(dlg);
    EXPECT_TRUE(id->IsEnabled());
    SetText(dlg, CDlgKvoMember::kIdEdit, "");
    dlg.OnOK();
    const auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    // The log keeps a line break as a backslash and an n, hence the doubled backslashes in the
    // expected text.
    EXPECT_EQ(boxes[0].text, "Fill in\\n\\nName\\nPhone Number");
    EXPECT_EQ(boxes[1].text, "Fill in\\n\\nSpeed Dial Number\\nName\\nPhone Number");
    EXPECT_FALSE(dlg.Ended());
}

// Key filtering needs real key events, so this dialog runs its modal loop while a script drives
// it. Typing "1x2" over the selected 007 drops the x and leaves 12, which the caption pads to 012.
TEST_F(EntryGui, TheCaptionFollowsTheDigitsTypedIntoTheIdEdit) {
    CAdrMemberKvoFax entry = Fax(7, u"Bob", u"");
    CDlgKvoFaxMember dlg(nullptr, book_, entry);
    wxUIActionSimulator sim;
    kv::test::WxScript script(60, 100);
    auto* self = &dlg;
    script.Then("shown", [&] { return self->IsShown(); })
        .Do("specify the id", [&] { SpecifyId(*self); })
        // Keys go to the window under the pointer on a display without a
        // window manager: point at the id edit and click into it.
        .Do("point at the id",
            [&] {
                // Raised first, so that no other window covers the edit when the pointer goes to
                // its middle.
                self->Raise();
                const wxRect r = self->Control(CDlgKvoMember::kIdEdit)->GetScreenRect();
                sim.MouseMove(r.x + r.width / 2, r.y + r.height / 2);
            })
        .Do("click into it", [&] { sim.MouseClick(); })
        .Do("select its text", [&] { self->Ctl<wxTextCtrl>(CDlgKvoMember::kIdEdit)->SelectAll(); })
        // A letter never reaches the id edit.
        .Do("type", [&] { sim.Text("1x2"); })
        .Then("caption", [&] { return self->GetTitle() == "Speed Dial - 012 : Bob"; })
        .Do("cancel", [&] { kv::test::Click(self, wxID_CANCEL); });
    // The script has to be started before DoModal, which does not return until the dialog is
    // closed, here by the script's last step.
    script.Start();
    EXPECT_EQ(dlg.DoModal(), kv::ui::IDCANCEL);
    EXPECT_EQ(script.failure(), "");
    // Clearing the box puts the chosen id back.
    EXPECT_EQ(entry.GetId(), 7);
}

// The range depends on the kind of entry: fax ids go up to 200, e-mail ids up to 100. The values
// tried lie just outside it, with 0 below and 201 or 101 above.
TEST_F(EntryGui, IdsOutsideTheKindsRangeAreRefused) {
    const struct {
        bool email;
        const char* id;
        const char* text;
    } cases[] = {
        {false, "0",
         "The value of ID is illegal.\\nPlease specify the number within the range from 1 to 200."},
        {false, "201",
         "The value of ID is illegal.\\nPlease specify the number within the range from 1 to 200."},
        {true, "101",
         "The value of ID is illegal.\\nPlease specify the number within the range from 1 to 100."},
    };
    for (const auto& c : cases) {
        // The log runs on through all rounds, so it is emptied to let the count of one box hold
        // for this round alone.
        ClearBoxes();
        CAdrMemberKvoFax fax = Fax(1, u"Bob", u"012");
        CAdrMemberKvoEmail mail = Email(1, u"Bob", u"bob@x.example");
        std::unique_ptr<CDlgKvoMember> dlg;
        if (c.email)
            dlg = std::make_unique<CDlgKvoEmailMember>(nullptr, book_, mail);
        else
            dlg = std::make_unique<CDlgKvoFaxMember>(nullptr, book_, fax);
        ASSERT_TRUE(Open(*dlg));
        SpecifyId(*dlg);
        SetText(*dlg, CDlgKvoMember::kIdEdit, c.id);
        dlg->OnOK();
        const auto boxes = Boxes();
        ASSERT_EQ(boxes.size(), 1u) << c.id;
        EXPECT_EQ(boxes[0].text, c.text);
        EXPECT_FALSE(dlg->Ended());
        // A refused id must not reach the entry, which keeps the 1 it came with.
        EXPECT_EQ(fax.GetId(), 1);
        EXPECT_EQ(mail.GetId(), 1);
        // For a top-level window Destroy only schedules the deletion, which wx carries out while
        // events are pumped. The release afterwards drops the pointer without deleting the dialog
        // a second time.
        dlg->Destroy();
        kv::test::PumpWx(20);
        dlg.release();
    }
}

TEST_F(EntryGui, NumbersAndNamesKeepToTheDevicesCharacters) {
    const struct {
        bool email;
        std::u16string name;
        std::u16string number;
        const char* refusal; // "" accepted
    } cases[] = {
        {false, u"Bob", u"12*#-3", ""},
        {false, u"Bob", u"12 34",
         "Invalid characters in Phone Number.\\nYou can only use numeric characters(0-9) and "
         "symbols(* # : = -)."},
        {false, u"B\u00f6b", u"12",
         "Invalid characters in Name.\\nYou can only use alphanumeric(a-z A-Z 0-9) characters and "
         "symbols."},
        {true, u"Bob", u"a_b-c@x.example", ""},
        {true, u"Bob", u"a+b@x.y",
         "Invalid characters in E-Mail Address.\\nYou can only use alphanumeric characters(a-z "
         "A-Z 0-9) and symbols(@ . - _)."},
    };
    for (const auto& c : cases) {
        ClearBoxes();
        CAdrMemberKvoFax fax = Fax(1, c.name, c.number);
        CAdrMemberKvoEmail mail = Email(1, c.name, c.number);
        std::unique_ptr<CDlgKvoMember> dlg;
        if (c.email)
            dlg = std::make_unique<CDlgKvoEmailMember>(nullptr, book_, mail);
        else
            dlg = std::make_unique<CDlgKvoFaxMember>(nullptr, book_, fax);
        ASSERT_TRUE(Open(*dlg));
        dlg->OnOK();
        const auto boxes = Boxes();
        if (*c.refusal == 0) {
            // The message is built only when the check fails, and then boxes has at least one
            // element, so front is not called on an empty vector.
            EXPECT_TRUE(boxes.empty()) << boxes.front().text;
            EXPECT_EQ(dlg->Result(), kv::ui::IDOK);
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, c.refusal);
            EXPECT_FALSE(dlg->Ended());
        }
        dlg->Destroy();
        kv::test::PumpWx(20);
        dlg.release();
    }
}

TEST_F(EntryGui, DuplicatesAskOnceAndNeverAboutTheEntryItself) {
    // Three entries share the name and number and differ in id alone, so an entry opened as 2 has
    // two others that match it.
    for (uint16_t id : {2, 3, 4}) {
        auto f = Fax(id, u"Bob", u"0123");
        book_.SetFaxMember(&f);
    }
    {
        // Entry 2 unchanged: entries 3 and 4 match, one question.
        Script("120 NO\n");
        CAdrMemberKvoFax entry = Fax(2, u"Bob", u"0123");
        CDlgKvoFaxMember dlg(nullptr, book_, entry);
        ASSERT_TRUE(Open(dlg));
        dlg.OnOK();
        // A single 120 in the log shows that both matches go into one question. The scripted NO
        // leads back to the dialog, which stays open.
        EXPECT_EQ(Messages(), std::vector<uint32_t>{120});
        EXPECT_FALSE(dlg.Ended());
    }
    {
        // A book with entry 2 alone: the dialog's entry matches nothing but itself, so OK has to
        // go through without a question.
        CAdrData one;
        auto f = Fax(2, u"Bob", u"0123");
        one.SetFaxMember(&f);
        ClearBoxes();
        CAdrMemberKvoFax entry = Fax(2, u"Bob", u"0123");
        CDlgKvoFaxMember dlg(nullptr, one, entry);
        ASSERT_TRUE(Open(dlg));
        dlg.OnOK();
        EXPECT_EQ(Messages(), std::vector<uint32_t>{});
        EXPECT_EQ(dlg.Result(), kv::ui::IDOK);
    }
}

TEST_F(EntryGui, AnIdInUseAsksBeforeOverwriting) {
    auto other = Fax(3, u"Ann", u"0999");
    book_.SetFaxMember(&other);
    auto self_entry = Fax(2, u"Bob", u"0123");
    book_.SetFaxMember(&self_entry);
    // The two rules for 61300 are used up in turn: the first time it is asked the answer is
    // CANCEL, the second time OK.
    Script("61300 CANCEL\n61300 OK\n");
    CAdrMemberKvoFax entry = Fax(2, u"Bob", u"0123");
    CDlgKvoFaxMember dlg(nullptr, book_, entry);
    ASSERT_TRUE(Open(dlg));
    SpecifyId(dlg);
    SetText(dlg, CDlgKvoMember::kIdEdit, "4");
    dlg.OnOK();
    // Id 4 is free, so 61300 is not asked. Nor is the duplicate question, although the book's
    // entry 2 has the same name and number: the entry is known by the id it came with, not by the
    // one typed.
    EXPECT_EQ(Messages(), std::vector<uint32_t>{});
    EXPECT_EQ(dlg.Result(), kv::ui::IDOK);
    EXPECT_EQ(entry.GetId(), 4);

    CAdrMemberKvoFax again = Fax(2, u"Bob", u"0123");
    CDlgKvoFaxMember dlg2(nullptr, book_, again);
    ASSERT_TRUE(Open(dlg2));
    SpecifyId(dlg2);
    SetText(dlg2, CDlgKvoMember::kIdEdit, "3");
    dlg2.OnOK();
    // CANCEL keeps the dialog open with the typed 3 still in the edit, so the next OK asks the
    // same question again.
    EXPECT_FALSE(dlg2.Ended());
    dlg2.OnOK();
    EXPECT_EQ(Messages(), (std::vector<uint32_t>{61300, 61300}));
    EXPECT_EQ(dlg2.Result(), kv::ui::IDOK);
}

TEST_F(EntryGui, TheGroupsOfTheEntryComeBackAsItsGroupIds) {
    auto bob = Fax(9, u"Bob", u"0123");
    book_.SetFaxMember(&bob);
    for (uint16_t g : {1, 2, 5}) {
        CAdrGroupKvoFax group;
        group.SetId(g);
        // Adding the id to the character 0 works for one digit only, which the ids 1, 2 and 5 keep
        // to: G1, G2 and G5.
        group.SetName(u"G" + std::u16string(1, char16_t(u'0' + g)));
        // Group 1 is left without the entry, so it must appear neither in the dialog's list nor
        // among the ids returned.
        if (g != 1)
            group.AddMember(9);
        book_.SetFaxGroup(&group);
    }
    CAdrMemberKvoFax entry = Fax(9, u"Bob", u"0123");
    CDlgKvoFaxMember dlg(nullptr, book_, entry);
    ASSERT_TRUE(Open(dlg));
    EXPECT_TRUE(dlg.Control(CDlgKvoMember::kMembership)->IsEnabled());
    EXPECT_EQ(ColumnTexts(*dlg.Groups().List(), 0), (std::vector<std::string>{"002", "005"}));
    Screenshot(&dlg, "dialog_135_groups");
    dlg.OnOK();
    std::vector<uint16_t> ids;
    // The ids are read after OK and match the rows that were listed: "002" and "005" come back as
    // 2 and 5.
    dlg.GetGroupIds(ids);
    EXPECT_EQ(ids, (std::vector<uint16_t>{2, 5}));
}

} // namespace
