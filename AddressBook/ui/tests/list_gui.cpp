// The record list in the real frame over the real document: the status
// line of each category, the notice before the device was read, the cells
// as shown, the search box's filter, edited rows, the sort and what it
// survives, and a column layout that lacks the Type column.
#include <gtest/gtest.h>

#include <wx/uiaction.h>

#include "AddressBook/doc/doc_command_ids.h"
#include "AddressBook/model/utf16.h"
#include "AddressBook/ui/list_view.h"
#include "AddressBook/ui/tests/ui_test_support.h"
#include "AddressBook/ui/tp_dlg_bar.h"
#include "AddressBook/ui/tree_view.h"

namespace {

using namespace ui_test;

// "ColumnData" items {id, width}.
std::vector<uint8_t> Columns(std::initializer_list<std::pair<uint16_t, int32_t>> items) {
    // Each item takes eight bytes: the id in two, low byte first, two zero bytes, then the width
    // in four, low byte first. So {3, 150} becomes 03 00 00 00 96 00 00 00.
    std::vector<uint8_t> b;
    for (auto [id, width] : items)
        for (uint8_t v : {uint8_t(id), uint8_t(id >> 8), uint8_t(0), uint8_t(0), uint8_t(width),
                          uint8_t(width >> 8), uint8_t(width >> 16), uint8_t(width >> 24)})
            b.push_back(v);
    return b;
}

// Fills book_ with seven entries (three faxes, one e-mail, two servers, one PC fax) and one fax
// group. The counts, row totals and sort orders expected in the tests follow from these records,
// so a record added here changes many of them.
class ListGui : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The names mix capitals and a small first letter on purpose: sorted by character value,
        // "cab" comes after "Zed", which the sort tests rely on.
        for (auto [id, name] :
             {std::pair<uint16_t, const char16_t*>{1, u"Zed"}, {2, u"Adam"}, {3, u"cab"}}) {
            // The number is "0" and the id as one digit, so id 2 gets "02". This works for ids up
            // to 9 only.
            auto f = NamedFax(id, name, u"0" + std::u16string(1, char16_t(u'0' + id)));
            book_.SetFaxMember(&f);
        }
        auto abc = NamedEmail(1, u"ABC", u"abc@x.example");
        book_.SetEmailMember(&abc);
        // One server of each type, because the share name cell is filled for SMB and left empty
        // for FTP.
        auto ftp = NamedServer(1, u"FTP", CAdrMemberKvoServer::kTypeFtp, 21);
        auto smb = NamedServer(2, u"SMB", CAdrMemberKvoServer::kTypeSmb, 445);
        book_.SetServerMember(&ftp, nullptr);
        book_.SetServerMember(&smb, nullptr);
        auto pc = NamedPcFax(1, u"Mia", u"0200");
        // The line break is there for the note column, which has to show it as one blank.
        pc.m_strNote = u"a\r\nb";
        book_.SetPcFaxMember(&pc);
        auto g = NamedFaxGroup(1, u"Group", {1, 2});
        book_.SetFaxGroup(&g);
    }
    CAdrData book_;
    void Select(int category) {
        Tree().GetCategoryItem(category);
        Pump();
    }
    std::string Status() { return Frame().GetStatusBar()->GetStatusText(0).utf8_string(); }
    // The cell of row code in the column of column id, as shown.
    std::u16string Cell(uint32_t code, uint16_t column) {
        // The row is looked up by its code, held as the item's data, so the answer does not depend
        // on the current sort or filter.
        const long row = List().FindItem(-1, wxUIntPtr(code));
        const int index = List().GetColumnIndex(column);
        // A missing row or column gives a text of its own, so that a test expecting an empty cell
        // cannot pass merely because the cell is not there.
        if (row < 0 || index < 0)
            return u"<none>";
        return List().RowTexts(row)[size_t(index)];
    }
    // Reads column id 3, the name, from top to bottom as displayed. The layout must contain that
    // column, since its index is used unchecked.
    std::vector<std::u16string> Names() {
        std::vector<std::u16string> names;
        const int index = List().GetColumnIndex(3);
        for (long row = 0; row < List().GetItemCount(); ++row)
            names.push_back(List().RowTexts(row)[size_t(index)]);
        return names;
    }
    // Row codes in display order. They carry the kind in the upper 16 bits and the id in the
    // lower, so a test can tell kinds apart even where names or ids are equal.
    std::vector<uint32_t> Codes() {
        std::vector<uint32_t> codes;
        for (long row = 0; row < List().GetItemCount(); ++row)
            codes.push_back(List().RowCode(row));
        return codes;
    }
    // Calls the list's handler directly instead of moving the mouse. It takes a column id and
    // turns it into the present position, so it still hits the same column after a reorder.
    void ClickHeader(uint16_t column) {
        List().OnColumnClick(List().GetColumnIndex(column));
        Pump();
    }
};

// Runs the window twice, first with no records and then with book_. Category 5, the servers, has
// no group part in its text, and category 6 adds the file name.
TEST_F(ListGui, TheStatusLineCountsTheCategorysRows) {
    Start();
    const struct {
        int category;
        const char* status;
    } empty[] = {
        {1, "Entry Data: 0, Group Data: 0"},
        {5, "Entry Data: 0"},
    };
    for (const auto& c : empty) {
        Select(c.category);
        EXPECT_EQ(Status(), c.status) << c.category;
    }
    // The first window has to be closed before a second one is started on the filled book.
    Stop();
    Start(book_);
    const std::string file = user_->folder.Folder() + "/book.kvd";
    // Category 2 leaves out the PC fax, so its count is 6 where category 1 has 7. The one group is
    // a fax group, which is why categories 4 and 6 show 0 groups.
    const struct {
        int category;
        std::string status;
    } cases[] = {
        {1, "Entry Data: 7, Group Data: 1"},
        {2, "Entry Data: 6, Group Data: 1"},
        {3, "Entry Data: 3, Group Data: 1"},
        {4, "Entry Data: 1, Group Data: 0"},
        {5, "Entry Data: 2"},
        {6, "Entry Data: 1, Group Data: 0, KVD File Name " + file},
    };
    for (const auto& c : cases) {
        Select(c.category);
        EXPECT_EQ(Status(), c.status) << c.category;
    }
    // A new book has no file name yet.
    Doc().m_strPcFaxFileName.clear();
    // The name was cleared directly in the document, so the status line is asked to rebuild its
    // text before it is read.
    List().UpdateStatusText();
    EXPECT_EQ(Status(), "Entry Data: 1, Group Data: 0, KVD File Name New");
}

TEST_F(ListGui, TheNoticeCoversThePrinterCategoriesBeforeTheDeviceWasRead) {
    // The profile value and the debug switch are set before Start, so that they are in place when
    // the window and its document come up.
    user_->SetProfileBinary("Config", {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0});
    debug_switch_ = false;
    Start(book_);
    // The rest of the test has no meaning if the device counts as read, so it stops here in that
    // case.
    ASSERT_EQ(Doc().m_bDeviceDataRead, 0);
    // For each of these categories the list must also be disabled while the notice lies over it,
    // not just hidden from view.
    for (int category : {2, 3, 4, 5}) {
        SCOPED_TRACE(category);
        Select(category);
        EXPECT_TRUE(List().IsNoticeShown());
        EXPECT_TRUE(List().Notice()->IsShown());
        EXPECT_FALSE(List().IsEnabled());
        EXPECT_EQ(List().NoticeText(),
                  "Communication failure. Please check USB cable connection to Device.");
    }
    Screenshot("list_notice");
    // It follows the list's size.
    Frame().SetSize(Frame().GetSize() + wxSize(120, 80));
    Pump(200);
    const wxSize client = List().GetClientSize();
    const wxRect notice = List().Notice()->GetRect();
    // The notice keeps a margin of 4 at the left and reaches the right and bottom edges. GetRight
    // and GetBottom name the last pixel inside the rectangle, hence the + 1: with x 4 and width
    // 396, GetRight is 399 and the client width 400.
    EXPECT_EQ(notice.x, 4);
    EXPECT_EQ(notice.GetRight() + 1, client.x);
    EXPECT_EQ(notice.GetBottom() + 1, client.y);
    // The PC-fax category does not depend on the device: the notice goes, the list is enabled
    // again and its single record, Mia, is there.
    Select(6);
    EXPECT_FALSE(List().Notice()->IsShown());
    EXPECT_TRUE(List().IsEnabled());
    EXPECT_EQ(List().GetItemCount(), 1);
}

TEST_F(ListGui, CellsShowTheRecordsAsTheColumnsWantThem) {
    user_->SetProfileBinary(
        "ColumnData",
        Columns({{0, 25}, {1, 25}, {2, 70}, {3, 150}, {4, 150}, {10, 100}, {15, 100}}));
    Start(book_);
    // No category is selected first: the list as it opens already holds faxes, servers, groups and
    // PC faxes, so all these codes are found.
    EXPECT_EQ(Cell(0x80001, 15), u"a b") << "a note's line break shows as a blank";
    EXPECT_EQ(Cell(0x40001, 10), u"") << "an FTP server shows no share name";
    EXPECT_EQ(Cell(0x40002, 10), u"share-SMB");
    EXPECT_EQ(Cell(0x10001, 0), u"   Fax");
    EXPECT_EQ(Cell(0x1000001, 1), u"   Group");
    // For a group the information column shows the number of members in brackets; the group was
    // made with ids 1 and 2.
    EXPECT_EQ(Cell(0x1000001, 4), u"(2)");
    // Column titles of the category.
    auto title = [&](uint16_t id) {
        wxListItem c;
        // GetColumn fills in only the parts named by the mask, so the title would stay empty
        // without it.
        c.SetMask(wxLIST_MASK_TEXT);
        List().GetColumn(List().GetColumnIndex(id), c);
        return c.GetText().utf8_string();
    };
    const struct {
        int category;
        const char* id;
        const char* info;
    } titles[] = {
        {3, "Speed Dial", "Phone Number"},
        {4, "Address ID", "E-Mail Address"},
        {5, "Address ID", "Server Name / IP Address"},
        {6, "ID", "Phone Number"},
        {2, "ID", "Register / Group Information"},
        {1, "ID", "Register / Group Information"},
    };
    // The mixed categories 2 and 1 come last, so the test also shows that "Speed Dial" and the
    // other special titles are replaced again on leaving their category.
    for (const auto& t : titles) {
        Select(t.category);
        EXPECT_EQ(title(2), t.id) << t.category;
        EXPECT_EQ(title(4), t.info) << t.category;
    }
}

TEST_F(ListGui, TheSearchBoxKeepsRowsWhoseCellsBeginWithItsText) {
    Start(book_);
    Select(1);
    // The lower-case text finds "ABC", so case does not matter, while the match has to start at
    // the beginning of a cell.
    Frame().SearchBar()->Edit()->SetValue("ab");
    Pump();
    EXPECT_EQ(Names(), std::vector<std::u16string>{u"ABC"}) << "cab only has ab inside";
    Frame().SearchBar()->Edit()->SetValue("");
    Pump();
    // Clearing the box brings back everything: seven entries and one group.
    EXPECT_EQ(List().GetItemCount(), 8);
}

TEST_F(ListGui, EditedRowsAreHighlighted) {
    Start(book_);
    Select(3);
    // A row without a colour of its own may return an invalid colour, so IsOk is asked before the
    // comparison.
    for (long row = 0; row < List().GetItemCount(); ++row)
        EXPECT_FALSE(List().GetItemBackgroundColour(row).IsOk() &&
                     List().GetItemBackgroundColour(row) == CVydListView::kChangedRowColour);
    // The same id and name with another number: fax 2 had "02" and now has "0999", so the record
    // is changed and not added.
    Edit([](CAdrHistory& h) {
        auto f = NamedFax(2, u"Adam", u"0999");
        h.SetFaxMember(&f);
    });
    List().RefreshList();
    Pump();
    const long edited = List().FindItem(-1, wxUIntPtr(0x10002));
    ASSERT_GE(edited, 0);
    EXPECT_EQ(List().GetItemBackgroundColour(edited), wxColour(255, 255, 153));
    // An untouched record of the same kind must stay plain, or the highlight would say nothing
    // about the edit.
    const long other = List().FindItem(-1, wxUIntPtr(0x10001));
    EXPECT_NE(List().GetItemBackgroundColour(other), wxColour(255, 255, 153));
    Screenshot("list_edited_row");
    // Once the record is as it was, its row loses the colour on a redraw.
    ASSERT_TRUE(Doc().m_History.Undo());
    // Only a redraw, not a refill, so the row index found earlier still points to the same record.
    List().RedrawRows();
    Pump();
    EXPECT_NE(List().GetItemBackgroundColour(edited), wxColour(255, 255, 153));
}

TEST_F(ListGui, ALayoutWithoutTheTypeColumnStillShowsTheRows) {
    // Neither id 0 nor 1, and a repeated id.
    user_->SetProfileBinary("ColumnData", Columns({{3, 150}, {2, 70}, {3, 99}}));
    Start(book_);
    Select(3);
    // Three faxes and their group. The missing ids 0 and 1 are put in front, so ids 0, 1, 3 and 2
    // make four columns, and the second item for id 3 adds none.
    EXPECT_EQ(List().GetItemCount(), 4);
    EXPECT_EQ(List().GetColumnIndex(0), 0);
    EXPECT_EQ(List().GetColumnIndex(1), 1);
    EXPECT_EQ(List().GetColumnCount(), 4);
    EXPECT_EQ(List().GetColumnWidth(List().GetColumnIndex(3)), 150) << "the first item counts";
}

TEST_F(ListGui, ClicksOnAHeaderSortAscendingThenTheOtherWay) {
    Start(book_);
    Select(3);
    const int name = List().GetColumnIndex(3);
    const std::vector<std::u16string> up = {u"Adam", u"Group", u"Zed", u"cab"};
    const std::vector<std::u16string> down = {u"cab", u"Zed", u"Group", u"Adam"};
    // Three clicks, so that the third shows the direction going back to ascending instead of
    // staying reversed.
    const std::vector<std::u16string>* expected[] = {&up, &down, &up};
    for (const auto* want : expected) {
        ClickHeader(3);
        EXPECT_EQ(Names(), *want);
        // The indicator is a column position, not an id, so it is compared with the index looked
        // up above.
        EXPECT_EQ(List().GetSortIndicator(), name);
        EXPECT_EQ(List().IsAscendingSortIndicator(), want == &up);
    }
    // Type sorts too but shows no mark: its header keeps its picture.
    Select(1);
    ClickHeader(0);
    EXPECT_EQ(List().GetSortIndicator(), -1);
    const std::vector<uint32_t> by_kind = Codes();
    ASSERT_EQ(by_kind.size(), 8u);
    EXPECT_EQ(by_kind.back(), 0x80001u) << "PC fax last";
    // Fax entries (0x1) and fax groups (0x100) share the type text "   Fax", so either may come
    // first.
    EXPECT_EQ(by_kind.front() >> 16 == 0x1 || by_kind.front() >> 16 == 0x100, true);
    ClickHeader(0);
    EXPECT_EQ(Codes().front(), 0x80001u) << "PC fax first the other way";
    // Sorting by ID puts the PC-fax rows, which show no id, first.
    ClickHeader(2);
    // An empty text sorts before "001", so the row without an id leads in ascending order.
    EXPECT_EQ(Codes().front(), 0x80001u);
    Screenshot("list_sorted");
}

TEST_F(ListGui, TheSortSurvivesRefillsAndCustomizeView) {
    Start(book_);
    Select(3);
    ClickHeader(3);
    ClickHeader(3); // descending
    const std::vector<std::u16string> down = {u"cab", u"Zed", u"Group", u"Adam"};
    ASSERT_EQ(Names(), down);
    // An edit refills the list.
    Edit([](CAdrHistory& h) {
        auto f = NamedFax(4, u"Bob", u"0444");
        h.SetFaxMember(&f);
    });
    List().RefreshList();
    Pump();
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"cab", u"Zed", u"Group", u"Bob", u"Adam"}));
    // Customize View moves Name behind other columns: the sort stays on
    // Name, not on the column now at its old place.
    dialogs_->customize_order = {0, 1, 4, 2, 3};
    // The new order puts id 3 last, at position 4, where the checks below expect both the column
    // and its mark. The sort column itself is reported by id and stays 3.
    ASSERT_TRUE(Frame().RouteCommand(doc_cmd::kCustomizeView));
    Pump();
    EXPECT_EQ(List().GetColumnIndex(3), 4);
    EXPECT_EQ(List().GetSortColumnId(), 3);
    EXPECT_EQ(List().GetSortIndicator(), 4);
    EXPECT_FALSE(List().IsAscendingSortIndicator());
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"cab", u"Zed", u"Group", u"Bob", u"Adam"}));
    List().RefreshList();
    Pump();
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"cab", u"Zed", u"Group", u"Bob", u"Adam"}));
    // The next click on Name sorts it ascending again.
    ClickHeader(3);
    // Ascending here proves that the descending direction was still remembered after the refills
    // and the reorder; a forgotten sort could not be told apart by this click alone.
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"Adam", u"Bob", u"Group", u"Zed", u"cab"}));
    // Hiding the sorted column leaves the list sorted by none.
    dialogs_->customize_order = {0, 1, 2, 4};
    // Column 3 is absent from this order, so both the sort id and the indicator fall back to -1.
    ASSERT_TRUE(Frame().RouteCommand(doc_cmd::kCustomizeView));
    EXPECT_EQ(List().GetSortColumnId(), -1);
    EXPECT_EQ(List().GetSortIndicator(), -1);
}

TEST_F(ListGui, ADoubleClickOnARowEditsItsRecord) {
    Start(book_);
    Select(3);
    const long row = List().FindItem(-1, wxUIntPtr(0x10002));
    ASSERT_GE(row, 0);
    wxRect r;
    ASSERT_TRUE(List().GetItemRect(row, r));
    wxUIActionSimulator sim;
    // GetItemRect works in the list's client coordinates and the simulator in screen coordinates,
    // so the point is converted. It lies 60 pixels into the row at half its height.
    sim.MouseMove(List().ClientToScreen(r.GetPosition() + wxPoint(60, r.height / 2)));
    Pump();
    sim.MouseDblClick();
    Pump(200);
    // Comparing the whole vector also catches a dialog that is opened twice by one double click.
    EXPECT_EQ(dialogs_->asked, std::vector<uint32_t>{135});
    // Select All selects every row.
    Frame().ActivateView(CDocFrame::View::kList);
    // The command goes through the frame, so the list is made the active view first.
    ASSERT_TRUE(Frame().RouteCommand(57642));
    EXPECT_EQ(List().GetSelectedItemCount(), List().GetItemCount());
}

} // namespace
