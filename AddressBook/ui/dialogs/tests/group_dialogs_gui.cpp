// The group dialogs and the confirmation on screen: the id as each kind
// shows it, the checks on OK, the confirmation of changed members or the
// question for an empty group, the member limit of each kind, and the PC-fax
// dialogs with the model's clock and texts kept unit for unit.
#include <gtest/gtest.h>

#include <wx/checkbox.h>

#include "AddressBook/model/adr_data.h"
#include "AddressBook/model/adr_time.h"
#include "AddressBook/ui/dialogs/dlg_group_confirm.h"
#include "AddressBook/ui/dialogs/dlg_kvo_edit_group.h"
#include "AddressBook/ui/dialogs/dlg_pc_fax.h"
#include "AddressBook/ui/dialogs/tests/dialogs_test_support.h"
#include "platform/ui/prompt.h"
#include "tests/support/wx/wx_host.h"

namespace {

using namespace dialogs_test;

// Builds a name such as u"M12" from u"M" and 12. The digits are plain ASCII, so widening them one
// char at a time into UTF-16 units is exact.
std::u16string Numbered(const char16_t* prefix, int n) {
    const std::string digits = std::to_string(n);
    return prefix + std::u16string(digits.begin(), digits.end());
}

// Fills the book with e-mail entries whose id and name carry the same number, id 3 being "M3", so
// a name read from a list column tells which entry the row holds.
void AddEmails(CAdrData& book, int n) {
    for (int i = 1; i <= n; ++i) {
        CAdrMemberKvoEmail e;
        e.SetId(uint16_t(i));
        e.SetName(Numbered(u"M", i));
        e.m_strMailAddress = u"m@x.example";
        book.SetEmailMember(&e);
    }
}

// Id and name number add up to n + 1. With n = 3, id 2 is "P2"; with n = 35, id 1 is "P35" and id
// 30 is "P6". A list sorted by name therefore cannot pass for one sorted by id.
void AddPcFax(CAdrData& book, int n) {
    for (int i = 1; i <= n; ++i) {
        CAdrMemberPcFax e;
        e.SetId(uint16_t(i));
        // Names that sort apart from their ids: "P35" first, "P1" last.
        e.SetName(Numbered(u"P", n + 1 - i));
        e.m_strPhoneNumber = u"0100";
        book.SetPcFaxMember(&e);
    }
}

// A clock that stands still, so the update time of a saved record can be compared exactly instead
// of within a span.
class ClockAt : public CAdrTimeService {
public:
    int64_t Now() const override { return 1331720107; }
};

// GoogleTest builds a new fixture for each test, so book_ starts empty every time and each test
// adds just the entries and groups it needs.
class GroupGui : public DialogTest {
protected:
    // Ticks the box that lets the user type an id. SetValue on a wxCheckBox sends no event, so the
    // click is made by hand; without it the dialog would not learn of the change. SetInt(1) is
    // what IsChecked() of the event reads, and ProcessEvent runs the handler before it returns.
    void SpecifyId(CQuillmereDialog& dlg) {
        auto* check = dlg.Ctl<wxCheckBox>(CDlgKvoEditGroup::kSpecifyId);
        check->SetValue(true);
        wxCommandEvent e(wxEVT_CHECKBOX, check->GetId());
        e.SetEventObject(check);
        e.SetInt(1);
        check->GetEventHandler()->ProcessEvent(e);
    }
    // Unlike the checkbox, wxTextCtrl::SetValue sends a text event of its own, so whatever the
    // dialog does while the user types happens here too.
    void SetText(CQuillmereDialog& dlg, int number, const wxString& text) {
        dlg.Ctl<wxTextCtrl>(number)->SetValue(text);
    }
    CAdrData book_;
};

// The same id 3 is written in three ways: "3" in the fax group's edit, "03" in the e-mail group's
// edit and "003" in both captions. The two dialogs stay open side by side and report into one list
// of boxes.
TEST_F(GroupGui, EachKindShowsItsIdAndKeepsItsRange) {
    AddEmails(book_, 2);
    CAdrGroupKvoFax fax;
    fax.SetId(3);
    fax.SetName(u"Sales");
    CAdrGroupKvoEmail mail;
    mail.SetId(3);
    mail.SetName(u"Team");
    CDlgKvoFaxEditGroup f(nullptr, book_, fax);
    CDlgKvoEmailEditGroup e(nullptr, book_, mail);
    ASSERT_TRUE(Open(f));
    ASSERT_TRUE(Open(e));
    EXPECT_EQ(f.Ctl<wxTextCtrl>(CDlgKvoEditGroup::kIdEdit)->GetValue(), "3");
    EXPECT_EQ(e.Ctl<wxTextCtrl>(CDlgKvoEditGroup::kIdEdit)->GetValue(), "03");
    EXPECT_EQ(e.GetTitle(), "Group Address - 003 : Team");
    EXPECT_EQ(f.GetTitle(), "Group Dial - 003 : Sales");
    // No fax entry: nothing to pick for the fax group.
    EXPECT_FALSE(f.Control(CDlgKvoEditGroup::kMembership)->IsEnabled());
    EXPECT_TRUE(e.Control(CDlgKvoEditGroup::kMembership)->IsEnabled());
    Screenshot(&e, "dialog_167");

    // Each id is one past the end of its range: 7 where fax groups stop at 6, 11 where e-mail
    // groups stop at 10. Both dialogs must refuse and stay open.
    SpecifyId(f);
    SetText(f, CDlgKvoEditGroup::kIdEdit, "7");
    f.OnOK();
    SpecifyId(e);
    SetText(e, CDlgKvoEditGroup::kIdEdit, "11");
    e.OnOK();
    // With both fields empty a single box names them together, in the order id, name. The empty id
    // counts as missing and does not bring up the range message as well.
    SetText(e, CDlgKvoEditGroup::kIdEdit, "");
    SetText(e, CDlgKvoEditGroup::kNameEdit, "");
    e.OnOK();
    const auto boxes = Boxes();
    // Three presses of OK, one box each, in the order pressed: the fax range, the e-mail range,
    // the missing fields. The expected texts hold a backslash and an n, not a real line break.
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, "The value of ID is illegal.\\nPlease specify the number within the "
                             "range from 1 to 6.");
    EXPECT_EQ(boxes[1].text, "The value of ID is illegal.\\nPlease specify the number within the "
                             "range from 1 to 10.");
    EXPECT_EQ(boxes[2].text, "Fill in\\n\\nGroup ID\\nGroup Name\\n");
    EXPECT_FALSE(f.Ended());
    EXPECT_FALSE(e.Ended());
}

// Each block builds its own group from stored and hands it to a new dialog, so a rename or an
// emptied list in one block does not carry over into the next. The book's copy has members 1 and
// 3, and that is what "changed" is measured against.
TEST_F(GroupGui, OnlyAChangedGroupIsConfirmedAndAnEmptyOneAsked) {
    AddEmails(book_, 12);
    CAdrGroupKvoEmail stored;
    stored.SetId(2);
    stored.SetName(u"Team");
    stored.AddMember(1);
    stored.AddMember(3);
    book_.SetEmailGroup(&stored);
    {
        // Unchanged: closes at once.
        CAdrGroupKvoEmail group(&stored);
        CDlgKvoEmailEditGroup dlg(nullptr, book_, group);
        ASSERT_TRUE(Open(dlg));
        // Column 1 holds the names here, as column 0 is taken by the ids.
        EXPECT_EQ(ColumnTexts(*dlg.Members().List(), 1), (std::vector<std::string>{"M1", "M3"}));
        dlg.OnOK();
        EXPECT_EQ(dlg.Result(), kv::ui::IDOK);
        EXPECT_TRUE(Boxes().empty());
    }
    {
        // Renamed with members: the confirmation shows them; its OK saves.
        CAdrGroupKvoEmail group(&stored);
        CDlgKvoEmailEditGroup dlg(nullptr, book_, group);
        ASSERT_TRUE(Open(dlg));
        SetText(dlg, CDlgKvoEditGroup::kNameEdit, "Crew");
        // These live outside the script because its steps fill them while the confirmation is up,
        // and the checks below read them after it has closed.
        std::vector<std::string> confirmed;
        std::string counted;
        kv::test::WxScript script;
        script.Then("confirmation", [] { return kv::test::FindShown("dialog_165") != nullptr; })
            .Do("read it",
                [&] {
                    auto* c = dynamic_cast<CDlgGroupConfirm*>(kv::test::FindShown("dialog_165"));
                    // A failed ASSERT in a lambda leaves only the lambda. The test goes on, and
                    // confirmed stays empty, so the comparison below fails as well.
                    ASSERT_NE(c, nullptr);
                    confirmed = ColumnTexts(*c->List().List(), 1);
                    counted = c->Ctl<wxWindow>(1032)->GetLabel().utf8_string();
                })
            .Then("ok", [] { return kv::test::Click(kv::test::FindShown("dialog_165"), wxID_OK); });
        // The script has to be running before OnOK, which comes back only once the confirmation is
        // answered. Started afterwards, nobody would press its OK and the test would hang.
        script.Start();
        dlg.OnOK();
        EXPECT_EQ(script.failure(), "");
        EXPECT_EQ(confirmed, (std::vector<std::string>{"M1", "M3"}));
        EXPECT_EQ(counted, "There are 2 entries.");
        EXPECT_EQ(dlg.Result(), kv::ui::IDOK);
        EXPECT_EQ(group.GetName(), u"Crew");
    }
    {
        // Changed, no members: 116, and only its OK closes.
        Script("116 CANCEL\n116 OK\n");
        CAdrGroupKvoEmail group(&stored);
        CDlgKvoEmailEditGroup dlg(nullptr, book_, group);
        ASSERT_TRUE(Open(dlg));
        // Takes the place of a picker that came back with no rows. The group had two members, so
        // it now counts as changed and empty.
        dlg.TakeMembers({});
        // The first OK meets the scripted CANCEL and leaves the dialog open; the second asks
        // again, gets OK and closes. Hence 116 appears twice in the messages.
        dlg.OnOK();
        EXPECT_FALSE(dlg.Ended());
        dlg.OnOK();
        EXPECT_EQ(Messages(), (std::vector<uint32_t>{116, 116}));
        EXPECT_EQ(dlg.Result(), kv::ui::IDOK);
        EXPECT_EQ(group.GetMemberCount(), 0);
    }
    {
        // The picker's rows past the kind's limit never reach the group.
        CAdrGroupKvoEmail group(&stored);
        CDlgKvoEmailEditGroup dlg(nullptr, book_, group);
        ASSERT_TRUE(Open(dlg));
        std::vector<_IDMEMBER> rows;
        for (int i = 12; i >= 1; --i)
            rows.push_back({uint16_t(i), Numbered(u"M", i)});
        // The cut follows the order of the rows, not the ids. The twelve rows run from id 12 down
        // to 1 and ten are kept, so ids 12 to 3 stay while 2 and 1 fall off the end.
        dlg.TakeMembers(rows);
        EXPECT_EQ(group.GetMemberCount(), 10);
        EXPECT_FALSE(group.IsMember(2));
        EXPECT_TRUE(group.IsMember(12));
    }
}

TEST_F(GroupGui, TheConfirmationSortsNamesAndIds) {
    // The rows go in backwards, so sorted names can only come from the dialog. Adding 100 gives
    // N101 to N130, all with three digits, so the plain string order that std::is_sorted checks
    // agrees with the order of the numbers.
    std::vector<_IDMEMBER> rows;
    for (int i = 30; i >= 1; --i)
        rows.push_back({uint16_t(i), Numbered(u"N", 100 + i)});
    // The third argument chooses the columns: 0 gives a list of names alone, 1 in the second
    // dialog below puts a column of ids before the names.
    CDlgGroupConfirm pc(u"Friends", rows, 0, 131, nullptr);
    ASSERT_TRUE(Open(pc));
    wxListCtrl& list = *pc.List().List();
    EXPECT_EQ(list.GetColumnCount(), 1);
    EXPECT_EQ(ColumnTitle(list, 0), "Name");
    EXPECT_EQ(pc.Ctl<wxWindow>(1032)->GetLabel(), "There are 30 entries.");
    EXPECT_EQ(pc.Ctl<wxWindow>(1042)->GetLabel(),
              "Confirm members of Friends and press OK to save.");
    const auto names = ColumnTexts(list, 0);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    Screenshot(&pc, "dialog_165_pcfax");

    const std::vector<_IDMEMBER> printer = {
        {7, u"Bob"}, {12, u"\uFF21nn"}, {3, u"Ann"}}; // 12: a full-width "A"
    CDlgGroupConfirm p(u"Team", printer, 1, 133, nullptr);
    ASSERT_TRUE(Open(p));
    wxListCtrl& ids = *p.List().List();
    // The rows came as 7, 12, 3, and the list opens sorted by id. The ids are padded to three
    // digits.
    EXPECT_EQ(ColumnTexts(ids, 0), (std::vector<std::string>{"003", "007", "012"}));
    // The list is already sorted by this column, so a click on its title turns the order round. A
    // click on the other title starts that column ascending.
    p.List().OnColumnClick(0);
    EXPECT_EQ(ColumnTexts(ids, 0), (std::vector<std::string>{"012", "007", "003"}));
    p.List().OnColumnClick(1);
    // "Ann" and the full-width "Ann" compare equal; Bob comes last.
    EXPECT_EQ(ColumnTexts(ids, 0).back(), "007");
    // The first two arguments are ids, looked up in the rows given last. A result of 0 shows that
    // the full-width "A" and the ordinary one count as the same letter.
    EXPECT_EQ(CompareIdNameRows(3, 12, false, true, {{3, u"Ann"}, {12, u"\uFF21nn"}}), 0);
}

// With nothing in the book to choose from, a PC-fax dialog greys its list
// and the button; otherwise the entry's dialog lists the groups that hold
// it, and each caption follows the name as it is typed.
TEST_F(GroupGui, PcFaxListsGreyWithNothingToChoose) {
    {
        // The book holds no PC-fax groups yet, so this entry has nothing to join. The next block
        // is the mirror case, a group with no entries to take in. Both must run before AddPcFax
        // and the loop below fill the book.
        CAdrMemberPcFax entry;
        entry.SetId(2);
        CDlgPcFaxMember dlg(nullptr, book_, entry);
        ASSERT_TRUE(Open(dlg));
        EXPECT_FALSE(dlg.Control(CDlgPcFaxMember::kGroupList)->IsEnabled());
        EXPECT_FALSE(dlg.Control(CDlgPcFaxMember::kMembership)->IsEnabled());
    }
    {
        CAdrGroupPcFax group;
        group.SetId(4);
        CDlgPcFaxGroup dlg(nullptr, book_, group);
        ASSERT_TRUE(Open(dlg));
        EXPECT_FALSE(dlg.Control(CDlgPcFaxGroup::kMemberList)->IsEnabled());
        EXPECT_FALSE(dlg.Control(CDlgPcFaxGroup::kMembership)->IsEnabled());
    }
    AddPcFax(book_, 3);
    for (uint16_t id : {1, 4}) {
        CAdrGroupPcFax group;
        group.SetId(id);
        group.SetName(id == 1 ? u"Club" : u"Team");
        // Only "Club" gets a member, entry 2. "Team" stays empty, which the last two blocks rely
        // on.
        if (id == 1)
            group.AddMember(2);
        book_.SetPcFaxGroup(&group);
    }
    {
        CAdrMemberPcFax entry;
        // The getter fills entry and returns 0 when it has found the id, so a wrong id would stop
        // the test here.
        ASSERT_EQ(book_.GetPcFaxMember(2, &entry), 0);
        CDlgPcFaxMember dlg(nullptr, book_, entry);
        ASSERT_TRUE(Open(dlg));
        EXPECT_TRUE(dlg.Control(CDlgPcFaxMember::kGroupList)->IsEnabled());
        EXPECT_TRUE(dlg.Control(CDlgPcFaxMember::kMembership)->IsEnabled());
        std::vector<uint16_t> ids;
        // "Team" is in the book as well but does not hold entry 2, so only group 1 may be listed.
        dlg.GetGroupIds(ids);
        EXPECT_EQ(ids, std::vector<uint16_t>{1});
        EXPECT_EQ(ColumnTexts(*dlg.Groups().List(), 0), std::vector<std::string>{"Club"});
        SetText(dlg, CDlgPcFaxMember::kNameEdit, "Ann");
        EXPECT_EQ(dlg.GetTitle(), "PC Fax Speed Dial - Ann");
    }
    {
        CAdrGroupPcFax group;
        ASSERT_EQ(book_.GetPcFaxGroup(4, &group), 0);
        CDlgPcFaxGroup dlg(nullptr, book_, group);
        ASSERT_TRUE(Open(dlg));
        // Group 4 has no members, yet its list is enabled: what counts is whether the book has
        // entries to choose from, not whether the group already holds some.
        EXPECT_TRUE(dlg.Control(CDlgPcFaxGroup::kMemberList)->IsEnabled());
        EXPECT_TRUE(dlg.Control(CDlgPcFaxGroup::kMembership)->IsEnabled());
    }
}

TEST_F(GroupGui, PcFaxRecordsTakeTheClockAndKeepEveryUnit) {
    // The setter hands back the service it replaces. It is kept so that the last line of the test
    // can put it back, as the clock is not tied to the fixture.
    auto previous = SetAdrTimeService(std::make_shared<ClockAt>());
    AddPcFax(book_, 35);
    {
        // The book's entries end at id 35, so 40 is a new one.
        CAdrMemberPcFax entry;
        entry.SetId(40);
        entry.SetName(u"Bob");
        // The space is what makes this number fail; the box lists digits and * # : = - as the
        // characters allowed.
        entry.m_strPhoneNumber = u"12 34";
        // A lone surrogate and an emoji: shown as they can be, stored as given.
        entry.m_strCompany = std::u16string{u'A', char16_t(0xD800), u'B'} + u"\U0001F600";
        entry.m_strNote = u"line 1\r\nline 2";
        // Copied before the dialog opens, because the dialog saves into entry itself and the
        // original units could not be compared afterwards.
        const std::u16string company = entry.m_strCompany;
        CDlgPcFaxMember dlg(nullptr, book_, entry);
        ASSERT_TRUE(Open(dlg));
        dlg.OnOK();
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0].text, "Invalid characters in Phone Number.\\nYou can only use "
                                   "numeric characters(0-9) and symbols(* # : = -).");
        dlg.Ctl<wxTextCtrl>(CDlgPcFaxMember::kPhoneEdit)->SetValue("1234");
        dlg.OnOK();
        EXPECT_EQ(dlg.Result(), kv::ui::IDOK);
        // Only the phone number was edited. The company keeps its lone surrogate and the note its
        // \r\n, though an edit control cannot be counted on to give either back.
        EXPECT_EQ(entry.m_strCompany, company);
        EXPECT_EQ(entry.m_strNote, u"line 1\r\nline 2");
        EXPECT_EQ(entry.m_tUpdated, 1331720107);
    }
    {
        // Drops the phone number box of the block above; otherwise the count of two below would be
        // wrong.
        ClearBoxes();
        CAdrMemberPcFax entry;
        entry.SetId(40);
        CDlgPcFaxMember dlg(nullptr, book_, entry);
        ASSERT_TRUE(Open(dlg));
        dlg.OnOK();
        dlg.Ctl<wxTextCtrl>(CDlgPcFaxMember::kNameEdit)->SetValue("Bob");
        dlg.Ctl<wxTextCtrl>(CDlgPcFaxMember::kPhoneEdit)->SetValue("1");
        // The limit of 64 counts UTF-16 units, not characters. Each emoji takes two, so 32 of them
        // make exactly 64 and the added "x" is the 65th, although the text has only 33 characters.
        // Storing an emoji in one wchar_t needs the 32-bit wchar_t of Linux.
        std::wstring emoji;
        for (int i = 0; i < 32; ++i)
            emoji.push_back(wchar_t(0x1F600));
        dlg.Ctl<wxTextCtrl>(CDlgPcFaxMember::kCompanyEdit)->SetValue(wxString(emoji) + "x");
        dlg.OnOK();
        const auto boxes = Boxes();
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[0].text, "Fill in\\n\\nName\\nPhone Number\\n");
        EXPECT_EQ(boxes[1].id, 61716u);
        EXPECT_EQ(boxes[1].text, "Please enter no more than 64 characters.");
        EXPECT_FALSE(dlg.Ended());
    }
    {
        // Unchanged, and still stamped anew.
        ClearBoxes();
        CAdrGroupPcFax group;
        group.SetId(1);
        group.SetName(u"Club");
        group.AddMember(1);
        // An old stamp that differs from the clock, so the check below can tell a new stamp from
        // one left alone. It is set before the group goes into the book, so both sides agree and
        // no confirmation comes up.
        group.m_tUpdated = 5;
        book_.SetPcFaxGroup(&group);
        CDlgPcFaxGroup dlg(nullptr, book_, group);
        ASSERT_TRUE(Open(dlg));
        dlg.OnOK();
        EXPECT_EQ(dlg.Result(), kv::ui::IDOK);
        EXPECT_EQ(group.m_tUpdated, 1331720107);
        EXPECT_TRUE(Boxes().empty());
    }
    {
        // 35 rows from the picker keep the first 30; a new empty group asks 116.
        Script("116 CANCEL\n");
        CAdrGroupPcFax group;
        group.SetId(2);
        CDlgPcFaxGroup dlg(nullptr, book_, group);
        ASSERT_TRUE(Open(dlg));
        dlg.Ctl<wxTextCtrl>(CDlgPcFaxGroup::kNameEdit)->SetValue("New");
        EXPECT_EQ(dlg.GetTitle(), "PC Fax Group Dial - New");
        dlg.OnOK();
        EXPECT_EQ(Messages(), std::vector<uint32_t>{116});
        EXPECT_FALSE(dlg.Ended());
        std::vector<_IDMEMBER> rows;
        for (int i = 1; i <= 35; ++i)
            rows.push_back({uint16_t(i), Numbered(u"P", 36 - i)});
        // Ids 1 to 30 are kept, named P35 down to P6, and ids 31 to 35, named P5 to P1, are cut.
        // Names compare character by character, so P10 comes before P6 and heads the list.
        dlg.TakeMembers(rows);
        EXPECT_EQ(group.GetMemberCount(), 30);
        EXPECT_TRUE(group.IsMember(30));
        EXPECT_FALSE(group.IsMember(31));
        const auto names = ColumnTexts(*dlg.Members().List(), 0);
        ASSERT_EQ(names.size(), 30u);
        EXPECT_EQ(names.front(), "P10"); // ascending by name: P10 ... P35, P6 ... P9
    }
    // Puts back the clock found at the start, so later tests do not run on the fixed time.
    SetAdrTimeService(previous);
}

} // namespace
