/*
 * Shows the records of the document's current snapshot as a report list, in step with the tree
 * category, the search text and the sort. SetupColumns creates the columns and fills m_ColumnIds,
 * which maps a column's position to its id. RefreshList then refills all rows, while
 * UpdateChangedKinds patches the rows that differ between two snapshots. Each row carries its row
 * code as item data, and look-up, sorting, change marks, counts and selection all work from that
 * code. Refills, patches and selection changes end in OnItemChanged, which updates the detail
 * pane.
 */
#include "AddressBook/ui/list_view.h"

#include <wx/imaglist.h>
#include <wx/settings.h>

#include <unordered_map>

#include "AddressBook/doc/doc_command_ids.h"
#include "AddressBook/doc/quillmere_doc.h"
#include "AddressBook/doc/row_code.h"
#include "AddressBook/model/adr_strings.h"
#include "AddressBook/ui/detail_texts.h"
#include "AddressBook/ui/detail_view.h"
#include "AddressBook/ui/list_sort.h"
#include "AddressBook/ui/main_frame.h"
#include "AddressBook/ui/quillmere_ids.h"
#include "AddressBook/ui/quillmere_res.h"
#include "AddressBook/ui/search_msg.h"
#include "AddressBook/ui/text_match.h"
#include "AddressBook/ui/tree_view.h"
#include "platform/ui/list_column_width.h"
#include "platform/ui/wx_text.h"

using kv::ui::ToWx;

// Also serves as the sign of a marked row: MarkChanged compares a row's background with it to see
// whether there is a mark to remove.
const wxColour CVydListView::kChangedRowColour(255, 255, 153);

namespace {

// Icons of the rows' pictures, in list_row's image order.
constexpr uint32_t kRowIcons[] = {133, 132, 135, 131, 154};

// Relies on the printer book, fax, e-mail and server categories having consecutive numbers.
// RefreshList uses it to decide whether unread device data matters to the selected category.
bool PrinterScope(int category) {
    return category >= doc_category::kPrinter && category <= doc_category::kServer;
}

// The document's kind index of a row code: 0 fax, 1 e-mail, 2 server, 3
// PC-fax entry, 4 fax, 5 e-mail, 6 PC-fax group; -1 for none.
int KindIndex(uint32_t code) {
    switch (row_code::KindOf(code)) {
    case adr::kFax:
        return 0;
    case adr::kEmail:
        return 1;
    case adr::kServer:
        return 2;
    case adr::kPcFax:
        return 3;
    case adr::kFaxGroup:
        return 4;
    case adr::kEmailGroup:
        return 5;
    case adr::kPcFaxGroup:
        return 6;
    default:
        return -1;
    }
}

// wx hands the callback nothing but integers, so the address of the rank map travels in the third
// one. The casts to uint32_t restore the row code should a narrower long have made it negative.
// Each row's code must be in the map, because at() throws for one that isn't.
int wxCALLBACK ByRank(wxIntPtr a, wxIntPtr b, wxIntPtr ranks) {
    const auto& r = *reinterpret_cast<const std::unordered_map<uint32_t, size_t>*>(ranks);
    const size_t ra = r.at(uint32_t(a));
    const size_t rb = r.at(uint32_t(b));
    return ra < rb ? -1 : ra > rb ? 1 : 0;
}

} // namespace

CVydListView::CVydListView(wxWindow* parent, CMainFrame& frame)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxBORDER_SUNKEN),
      m_Frame(frame), m_ScrollTimer(this, kAutoScrollTimer), m_TypeTimer(this, kTypeAheadTimer) {
    Bind(wxEVT_LIST_COL_CLICK, &CVydListView::OnColClick, this);
    Bind(wxEVT_LIST_COL_END_DRAG, &CVydListView::OnColEndDrag, this);
    Bind(wxEVT_LIST_ITEM_ACTIVATED, &CVydListView::OnActivated, this);
    Bind(wxEVT_LIST_ITEM_SELECTED, &CVydListView::OnSelection, this);
    Bind(wxEVT_LIST_ITEM_DESELECTED, &CVydListView::OnSelection, this);
    Bind(wxEVT_SIZE, &CVydListView::OnSize, this);
    Bind(wxEVT_LIST_BEGIN_DRAG, &CVydListView::OnBeginDrag, this);
    // The generic list takes the mouse in an inner window; during a drag
    // the list holds the mouse itself.
    for (wxWindow* inner : GetChildren()) {
        inner->Bind(wxEVT_MOTION, &CVydListView::OnMouseMove, this);
        inner->Bind(wxEVT_LEFT_UP, &CVydListView::OnLButtonUp, this);
    }
    Bind(wxEVT_MOTION, &CVydListView::OnMouseMove, this);
    Bind(wxEVT_LEFT_UP, &CVydListView::OnLButtonUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CVydListView::OnCaptureLost, this);
    Bind(wxEVT_TIMER, &CVydListView::OnTimer, this);
    Bind(wxEVT_CONTEXT_MENU, &CVydListView::OnContextMenu, this);
    // Both ends of the range are included, hence the - 1: it holds exactly kMaxPcFaxGroupId
    // command ids.
    Bind(wxEVT_MENU, &CVydListView::OnMenuCommand, this, WxId(kFirstGroupCommand),
         WxId(kFirstGroupCommand + adr::kMaxPcFaxGroupId - 1));
    Bind(wxEVT_UPDATE_UI, &CVydListView::OnMenuUpdate, this);
    Bind(wxEVT_CHAR, &CVydListView::OnChar, this);
    Bind(wxEVT_KEY_DOWN, &CVydListView::OnKeyDown, this);
    Bind(wxEVT_SEARCH_MSG_FIND, &CVydListView::OnFindEvent, this);
    Bind(wxEVT_SEARCH_MSG_CLOSED, &CVydListView::OnClosedEvent, this);
}

// A drag may still be going on when the window is destroyed, and wx requires a window to give up
// the mouse capture before that.
CVydListView::~CVydListView() {
    EndDrag();
}

CQuillmereDoc* CVydListView::Doc() const {
    return m_Frame.GetDocument();
}

// Asked for anew at each use, since the current snapshot changes as the document is edited. The
// result is null without a document, and callers test for that.
const CAdrData* CVydListView::Book() const {
    const CQuillmereDoc* doc = Doc();
    return doc ? doc->GetHistory().GetCurrentSnapshot() : nullptr;
}

int32_t CVydListView::ColumnFitWidth(uint16_t column_id) {
    // The Type and Register / Group columns show a picture in the header
    // and before their cells, and never the sort mark.
    const bool picture = column_id == list_row::kType || column_id == list_row::kGroupMark;
    // The width allows for the titles of all categories and for the fixed cell texts, so it
    // needn't change with the tree selection. Texts from the records themselves aren't measured.
    kv::ui::CColumnTexts texts;
    for (const std::u16string& title : ColumnTitles(column_id))
        texts.titles.push_back(ToWx(title));
    for (const std::u16string& cell : FixedCellTexts(column_id))
        texts.cells.push_back(ToWx(cell));
    texts.title_picture = texts.cell_picture = picture;
    texts.sort_mark = !picture;
    return kv::ui::ColumnFitWidth(texts, kv::ui::ListHeaderFont(), kv::ui::ListCellFont());
}

void CVydListView::OnInitialUpdate() {
    // The order of the Add calls matters: the five row icons must get the indexes 0 to 4 that
    // list_row defines. The header pictures follow and take their indexes from what Add returns.
    auto* images = new wxImageList(16, 16, true, 5);
    for (uint32_t icon : kRowIcons)
        images->Add(quillmere_res::Icon(icon, 16));
    // The header's pictures of the Type and Register / Group columns share
    // the rows' image list, as wx's report lists draw both from it.
    m_nTypeHeaderImage = images->Add(quillmere_res::Bitmap(ui_res::kTypeHeaderBitmap, 16));
    m_nGroupHeaderImage = images->Add(quillmere_res::Bitmap(ui_res::kGroupHeaderBitmap, 16));
    // AssignImageList hands the image list over to the control, which deletes it. With
    // SetImageList it would have to be deleted here.
    AssignImageList(images, wxIMAGE_LIST_SMALL);
    // Must follow the loading of the images, since the columns use the header picture indexes. It
    // also fills the rows; the notice pane doesn't exist yet, so that refill just records in
    // m_bNoticeShown whether it is wanted.
    SetupColumns();
    // Sorted once by the first column, as a click on it would.
    OnColumnClick(0);

    // Control 0xFFFF is beyond wx's ids: it goes by its name. Its pane
    // hides the rows under it; the text is drawn on it.
    m_pNotice = new wxWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE,
                             wxString::Format("IDC_%d", ui_ctl::kNotice));
    m_pNotice->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
    m_pNoticeText = new wxStaticText(m_pNotice, wxID_ANY, ToWx(AdrLoadString(ui_string::kNoDevice)),
                                     wxPoint(0, 0));
    m_pNoticeText->SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    // Starts hidden whatever m_bNoticeShown holds; the next size event or refill brings the pane
    // in line with the flag.
    m_pNotice->Hide();
    PlaceNotice();
}

void CVydListView::SetupColumns() {
    CQuillmereDoc* doc = Doc();
    if (doc == nullptr)
        return;
    DeleteAllColumns();
    // Cleared together with the columns, because an index into this vector has to be the index of
    // the wx column.
    m_ColumnIds.clear();
    for (uint16_t id : doc->m_ColumnOrder) {
        // An id without a column data element names no column.
        if (id >= doc->m_ColumnData.size())
            continue;
        const _COLUMNDATA& data = doc->m_ColumnData[id];
        wxListItem column;
        column.SetText(ToWx(data.m_strTitle));
        column.SetWidth(data.m_nWidth);
        if (id == list_row::kType || id == list_row::kGroupMark)
            column.SetImage(id == list_row::kType ? m_nTypeHeaderImage : m_nGroupHeaderImage);
        // The position counts the columns inserted so far, not the ids visited, so a skipped id
        // leaves no gap. With 16 data elements the order 0, 1, 99, 2 gives columns 0, 1 and 2 with
        // the ids 0, 1 and 2.
        InsertColumn(long(m_ColumnIds.size()), column);
        m_ColumnIds.push_back(id);
    }
    ApplySortMark();
    // The cells have to be filled again to suit the new column positions.
    RefreshList();
}

// A result of -1 means that the column isn't on show. SetRow, SetColumnTitle and the search filter
// use it to pass over such columns.
int CVydListView::GetColumnIndex(uint16_t column_id) const {
    for (size_t i = 0; i < m_ColumnIds.size(); ++i)
        if (m_ColumnIds[i] == column_id)
            return int(i);
    return -1;
}

// 0xFFFF stands for no column; it lies far outside the column ids 0 to 15.
uint16_t CVydListView::ColumnIdAt(int index) const {
    return index >= 0 && size_t(index) < m_ColumnIds.size() ? m_ColumnIds[size_t(index)] : 0xFFFF;
}

std::vector<CHeaderColumn> CVydListView::GetHeaderColumns() {
    std::vector<CHeaderColumn> out;
    for (size_t i = 0; i < m_ColumnIds.size(); ++i)
        out.push_back({m_ColumnIds[i], int32_t(GetColumnWidth(int(i)))});
    return out;
}

void CVydListView::SetColumnTitle(uint16_t column_id, uint32_t string) {
    const int index = GetColumnIndex(column_id);
    if (index < 0)
        return;
    wxListItem column;
    // With the text alone in the mask, the column keeps its width and its header picture.
    column.SetMask(wxLIST_MASK_TEXT);
    column.SetText(ToWx(AdrLoadString(string)));
    SetColumn(index, column);
}

void CVydListView::MarkChanged(long row) {
    const CQuillmereDoc* doc = Doc();
    const uint32_t code = RowCode(row);
    const int kind = KindIndex(code);
    // The kind is tested first, so -1 doesn't reach the document. Without a document the row
    // counts as unmarked and loses any mark it has.
    const bool changed = doc && kind >= 0 && doc->GetChangeMark(kind, row_code::IdOf(code)) != 0;
    const wxColour now = GetItemBackgroundColour(row);
    // An unset colour leaves the row's own in place: an unmarked row gets
    // the list's background back.
    if (changed && now != kChangedRowColour)
        SetItemBackgroundColour(row, kChangedRowColour);
    else if (!changed && now.IsOk() && now == kChangedRowColour)
        SetItemBackgroundColour(row, GetBackgroundColour());
}

// Works in two ways. With update set, position is ignored: the row is found by its code, or
// appended when there is none. Otherwise a row is inserted at position without a search, which
// suits a list just emptied. A row that is found keeps its type text and picture, since its kind
// is part of the code it was found by.
void CVydListView::SetRow(const CListRow& row, long position, bool update) {
    const int type_column = GetColumnIndex(list_row::kType);
    bool is_new = true;
    // The code is handed over in two parts: 0x00020005 goes as id 5 and kind 0x00020000, which
    // FindRowByData adds up again.
    if (update)
        position = FindRowByData(row_code::IdOf(row.m_nCode), row.m_nCode & 0xFFFF0000, is_new);
    if (is_new) {
        // Rows are made through the Type column.
        if (type_column != 0)
            return;
        wxListItem item;
        item.SetId(position);
        item.SetText(ToWx(row.m_strType));
        item.SetImage(row.m_nImage);
        item.SetData(long(row.m_nCode));
        // The control reports where the row really went, and the cells below must be set at that
        // place.
        position = InsertItem(item);
        if (position < 0)
            return;
    }
    for (const auto& [id, text] : row.m_Cells) {
        const int column = GetColumnIndex(id);
        if (column < 0)
            continue;
        if (id == list_row::kGroupMark)
            SetItem(position, column, ToWx(text), list_row::kGroupImage);
        else
            SetItem(position, column, ToWx(text));
    }
    MarkChanged(position);
}

// This setter and the six after it pass 0 as a mere placeholder, because an update finds the
// position itself.
void CVydListView::SetFaxMemberItem(const CAdrMemberKvoFax& entry) {
    SetRow(FaxMemberRow(entry), 0, true);
}
void CVydListView::SetEmailMemberItem(const CAdrMemberKvoEmail& entry) {
    SetRow(EmailMemberRow(entry), 0, true);
}
void CVydListView::SetServerMemberItem(const CAdrMemberKvoServer& entry) {
    SetRow(ServerMemberRow(entry), 0, true);
}
void CVydListView::SetPcFaxMemberItem(const CAdrMemberPcFax& entry) {
    SetRow(PcFaxMemberRow(entry), 0, true);
}
void CVydListView::SetFaxGroupItem(const CAdrGroupKvoFax& group) {
    SetRow(FaxGroupRow(group), 0, true);
}
void CVydListView::SetEmailGroupItem(const CAdrGroupKvoEmail& group) {
    SetRow(EmailGroupRow(group), 0, true);
}
void CVydListView::SetPcFaxGroupItem(const CAdrGroupPcFax& group) {
    SetRow(PcFaxGroupRow(group), 0, true);
}

// The low 16 bits of kind must be clear, so that adding the id can't carry into the kind. For a
// code not in the list the result is the row count, which makes SetRow append it.
long CVydListView::FindRowByData(uint16_t id, uint32_t kind, bool& is_new) {
    const long row = FindItem(-1, wxUIntPtr(kind + id));
    is_new = row < 0;
    return is_new ? GetItemCount() : row;
}

// Returns 1 when a row was removed and 0 when the code wasn't in the list, so a caller needn't
// check first.
int CVydListView::DeleteItemByData(uint32_t code) {
    const long row = FindItem(-1, wxUIntPtr(code));
    return row >= 0 && DeleteItem(row) ? 1 : 0;
}

// Brings the marks up to date without touching texts, order or selection.
void CVydListView::RedrawRows() {
    for (long row = 0; row < GetItemCount(); ++row)
        MarkChanged(row);
    Refresh();
}

std::vector<uint32_t> CVydListView::Sorted(std::vector<uint32_t> codes) const {
    const CAdrData* book = Book();
    // A sort column that is no longer on show doesn't count: the codes then keep their incoming
    // order, as they do when no sort is set.
    if (m_nSortColumnId < 0 || book == nullptr || GetColumnIndex(uint16_t(m_nSortColumnId)) < 0)
        return codes;
    // m_bSortedAscending is the direction in force. m_bAscending can't be used here, as it already
    // holds the direction for the next click.
    return SortRowCodes(std::move(codes), {book, m_nSortColumnId, m_bSortedAscending});
}

void CVydListView::RefreshList() {
    CQuillmereDoc* doc = Doc();
    // Leaving before Freeze keeps the Freeze and Thaw calls in pairs.
    if (doc == nullptr)
        return;
    Freeze();
    CVydTreeView* tree = m_Frame.TreeView();
    const int category = tree ? tree->GetSelectedCategory() : doc_category::kNone;
    doc->UpdateColumnData();
    ShowNoDeviceNotice(PrinterScope(category) && doc->m_bDeviceDataRead == 0);
    // Without a snapshot the rows and titles stay as they are.
    if (const CAdrData* book = Book()) {
        DeleteAllItems();
        const std::u16string filter = m_Frame.GetSearchText();
        const std::vector<std::u16string> words = {filter};
        // codes and rows grow together, so the same index names a record's code and its finished
        // row.
        std::vector<uint32_t> codes;
        std::vector<CListRow> rows;
        for (uint32_t code : CategoryRowCodes(*book, category)) {
            CListRow row;
            if (!RecordRow(*book, code, row))
                continue;
            if (!filter.empty()) {
                // A row stays when one of its shown cells begins with the text.
                std::vector<std::u16string> shown;
                if (GetColumnIndex(list_row::kType) >= 0)
                    shown.push_back(row.m_strType);
                for (const auto& [id, text] : row.m_Cells)
                    if (GetColumnIndex(id) >= 0)
                        shown.push_back(text);
                if (!MatchTexts(shown, words, text_match::kStarts, false))
                    continue;
            }
            codes.push_back(code);
            rows.push_back(std::move(row));
        }
        // The refill keeps the sort of the moment.
        const std::vector<uint32_t> order = Sorted(codes);
        // Leads from a sorted code back to its finished row. If codes is A, B, C and order is C,
        // A, B, the first row inserted is rows[2]. The rows needn't be built a second time.
        std::unordered_map<uint32_t, size_t> at;
        for (size_t i = 0; i < codes.size(); ++i)
            at.emplace(codes[i], i);
        long position = 0;
        for (uint32_t code : order)
            SetRow(rows[at[code]], position++, false);
        // The ID and information columns hold different things in different categories, so each
        // refill sets their titles again.
        const CScopeTitles titles = ScopeTitles(category);
        SetColumnTitle(list_row::kId, titles.m_nId);
        SetColumnTitle(list_row::kInfo, titles.m_nInfo);
    }
    Thaw();
    // Both calls read the rows of the list and so have to follow the refill. The detail pane needs
    // updating because deleting the rows has dropped the selection.
    UpdateStatusText();
    OnItemChanged();
}

void CVydListView::UpdateChangedKinds(const CAdrData& before, const CAdrData& after) {
    Freeze();
    // Compares two maps id by id. A record that is new or differs goes to SetRow, one found in
    // before alone loses its row, and one that is equal or absent in both is passed over. Patched
    // rows stay where they are and new ones go to the end, since no sort follows.
    auto patch = [&](const auto& before_map, const auto& after_map, AdrKind kind, auto make) {
        using Map = std::decay_t<decltype(after_map)>;
        for (uint16_t id = 1; id <= Map::kMaxKey; ++id) {
            const auto* now = after_map.Lookup(id);
            const auto* was = before_map.Lookup(id);
            if (now && (!was || !now->IsEqual(was)))
                SetRow(make(*now), 0, true);
            else if (!now && was)
                DeleteItemByData(row_code::Make(kind, id));
        }
    };
    // The comparison of a whole kind comes first and saves the walk through all its ids when
    // nothing in it has changed.
    if (!after.IsSamePcFax(&before)) {
        patch(before.m_PcFaxMembers, after.m_PcFaxMembers, adr::kPcFax, PcFaxMemberRow);
        patch(before.m_PcFaxGroups, after.m_PcFaxGroups, adr::kPcFaxGroup, PcFaxGroupRow);
    }
    if (!after.IsSameFax(&before)) {
        patch(before.m_FaxMembers, after.m_FaxMembers, adr::kFax, FaxMemberRow);
        patch(before.m_FaxGroups, after.m_FaxGroups, adr::kFaxGroup, FaxGroupRow);
    }
    if (!after.IsSameEmail(&before)) {
        patch(before.m_EmailMembers, after.m_EmailMembers, adr::kEmail, EmailMemberRow);
        patch(before.m_EmailGroups, after.m_EmailGroups, adr::kEmailGroup, EmailGroupRow);
    }
    if (!after.IsSameServer(&before))
        patch(before.m_ServerMembers, after.m_ServerMembers, adr::kServer, ServerMemberRow);
    Thaw();
    Refresh();
    UpdateStatusText();
    OnItemChanged();
}

void CVydListView::UpdateStatusText() {
    if (Doc() == nullptr)
        return;
    long entries = 0, groups = 0;
    for (long row = 0; row < GetItemCount(); ++row) {
        const uint32_t code = RowCode(row);
        // Entry kinds lie in bits 16 to 23 and group kinds in bits 24 to 31, so 0x00020005 adds
        // one entry and 0x02000005 one group. The rows in the list are counted, not the records in
        // the book, so a search lowers the figures.
        entries += (code & 0x00FF0000) != 0;
        groups += (code & 0xFF000000) != 0;
    }
    CVydTreeView* tree = m_Frame.TreeView();
    const int category = tree ? tree->GetSelectedCategory() : doc_category::kNone;
    const std::u16string entry = AdrFormat(AdrLoadString(ui_string::kEntryCount), entries);
    const std::u16string group = AdrFormat(AdrLoadString(ui_string::kGroupCount), groups);
    std::u16string text;
    // Servers have no groups, so a group count would mean nothing here.
    if (category == doc_category::kServer) {
        text = entry;
    } else if (category == doc_category::kPcFax) {
        std::u16string file = Doc()->GetPcFaxFileName();
        if (file.empty())
            file = AdrLoadString(ui_string::kNewFile);
        text = entry + group + AdrFormat(AdrLoadString(ui_string::kFileName), {file});
    } else {
        text = entry + group;
    }
    m_Frame.SetStatusText16(text);
}

std::vector<uint32_t> CVydListView::GetSelectedRowCodes() {
    std::vector<uint32_t> out;
    // The search begins after the row it is given, so -1 starts it at the top. The codes come out
    // in display order.
    for (long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0;
         row = GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        out.push_back(RowCode(row));
    return out;
}

// The result tells whether both books were given, not whether anything was copied: an empty
// selection also returns 1.
int CVydListView::CopySelectionTo(const CAdrData* source, CAdrData* target) {
    if (source == nullptr || target == nullptr)
        return 0;
    for (uint32_t code : GetSelectedRowCodes())
        row_code::CopyRecord(*source, *target, code);
    return 1;
}

void CVydListView::OnItemChanged() {
    CVydDetailView* detail = m_Frame.DetailView();
    if (detail == nullptr)
        return;
    const std::vector<uint32_t> selected = GetSelectedRowCodes();
    const CAdrData* book = Book();
    CDetailLines lines;
    // FillDetail runs last, after it is certain that there is a single row and a book to read it
    // from.
    if (selected.size() == 1 && book != nullptr && FillDetail(*book, lines, selected[0])) {
        const uint32_t code = selected[0];
        // The id is cut off and the kind alone is passed: 0x00020005 becomes 0x00020000. For a
        // group the entry bits are 0, so the top byte is used instead.
        detail->SetDetails((code & 0x00FF0000) ? (code & 0x00FF0000) : (code & 0xFF000000), lines);
        return;
    }
    // Not one row, or a row whose record is gone: nothing to show, and
    // nothing of another record left standing.
    detail->SetDetails(0, {});
}

int CVydListView::GetSortColumnId() {
    return m_nSortColumnId;
}

// The rows stay in their present order. Resetting m_bAscending makes the next click on any column
// sort upwards.
void CVydListView::ClearSortColumn() {
    m_nSortColumnId = -1;
    m_bAscending = true;
    ApplySortMark();
}

// Gives the direction last applied, which after a click is the opposite of m_bAscending.
bool CVydListView::IsSortAscending() const {
    return m_bSortedAscending;
}

void CVydListView::ApplySortMark() {
    const int index = m_nSortColumnId >= 0 ? GetColumnIndex(uint16_t(m_nSortColumnId)) : -1;
    // The Type and Register / Group columns keep their own pictures.
    if (index < 0 || m_nSortColumnId == list_row::kType || m_nSortColumnId == list_row::kGroupMark)
        RemoveSortIndicator();
    else
        ShowSortIndicator(index, m_bSortedAscending);
}

// Sorts the existing rows in place. The order is worked out in one go and turned into ranks, so
// the callback compares two numbers and doesn't read the book.
void CVydListView::SortRows() {
    std::vector<uint32_t> codes;
    codes.reserve(size_t(GetItemCount()));
    for (long row = 0; row < GetItemCount(); ++row)
        codes.push_back(RowCode(row));
    const std::vector<uint32_t> order = Sorted(codes);
    std::unordered_map<uint32_t, size_t> ranks;
    for (size_t i = 0; i < order.size(); ++i)
        ranks.emplace(order[i], i);
    // The map is a local variable, which is enough because SortItems has finished with it when it
    // returns.
    SortItems(ByRank, wxIntPtr(&ranks));
}

void CVydListView::OnColumnClick(int position) {
    if (position < 0 || size_t(position) >= m_ColumnIds.size())
        return;
    const int id = ColumnIdAt(position);
    // A first click on a column sorts upwards, a second one downwards, and so on in turn. Moving
    // to another column starts again with ascending, even if the last column was due for
    // descending.
    if (m_nSortColumnId >= 0 && m_nSortColumnId != id)
        m_bAscending = true;
    m_nSortColumnId = id;
    m_bSortedAscending = m_bAscending;
    ApplySortMark();
    SortRows();
    // Flipped after the sort, ready for the next click; m_bSortedAscending keeps the direction
    // just used for refills and the sort mark.
    m_bAscending = !m_bAscending;
}

void CVydListView::SortByCommand(uint32_t command) {
    // The first and last commands of the range are left out; like any command outside it, they
    // select column 0, the type. If the column isn't on show, GetColumnIndex gives -1 and
    // OnColumnClick does nothing.
    const uint16_t id = command >= doc_cmd::kSortFirst + 1 && command <= doc_cmd::kSortLast - 1
                            ? CQuillmereDoc::SortCommandToColumn(command)
                            : 0;
    OnColumnClick(GetColumnIndex(id));
}

void CVydListView::ShowNoDeviceNotice(bool show) {
    // Stored before the test for the pane, so that a wish made before the pane exists isn't lost.
    m_bNoticeShown = show;
    if (m_pNotice == nullptr)
        return;
    if (show) {
        PlaceNotice();
        m_pNotice->Show();
        m_pNotice->Raise();
        // While the notice is up the list takes no input, so rows hidden under it can't be clicked
        // or edited.
        Enable(false);
    } else {
        m_pNotice->Hide();
        Enable(true);
    }
}

void CVydListView::PlaceNotice() {
    if (m_pNotice == nullptr)
        return;
    // Below the header: a small caption's height and 10 pixels.
    const int top = GetCharHeight() + 4 + 10;
    const wxSize client = GetClientSize();
    // With a character height of 16, top is 30, and a client area of 400 by 300 gives a pane of
    // 396 by 270 at (4, 30). The lower limit of 0 matters in a tiny window, because wx reads a
    // size of -1 as a default, not as a length.
    m_pNotice->SetSize(4, std::max(top, 0), std::max(client.x - 4, 0),
                       std::max(client.y - std::max(top, 0), 0));
}

void CVydListView::OnSize(wxSizeEvent& event) {
    event.Skip();
    // Put off until the control has finished its own layout, so that the pane is placed by the new
    // client size.
    CallAfter([this] { ShowNoDeviceNotice(m_bNoticeShown); });
}

// Returns the texts of the columns on show, from left to right, as the cells display them.
std::vector<std::u16string> CVydListView::RowTexts(long row) const {
    std::vector<std::u16string> texts;
    for (size_t c = 0; c < m_ColumnIds.size(); ++c)
        texts.push_back(kv::ui::FromWx(GetItemText(row, int(c))));
    return texts;
}

void CVydListView::OnColClick(wxListEvent& event) {
    OnColumnClick(event.GetColumn());
}

void CVydListView::OnColEndDrag(wxListEvent& event) {
    event.Skip();
    // Runs once the drag event is over, when the column has its final width for the document to
    // take up.
    CallAfter([this] {
        Refresh();
        if (CQuillmereDoc* doc = Doc())
            doc->UpdateColumnData();
    });
}

void CVydListView::OnActivated(wxListEvent&) {
    m_Frame.RouteCommand(doc_cmd::kEdit);
}

void CVydListView::OnSelection(wxListEvent& event) {
    // Skipping the event lets the control and other handlers process the selection as well.
    event.Skip();
    OnItemChanged();
}

// Each row that becomes selected raises its own selection event and so runs OnItemChanged. With
// two or more rows the detail pane ends up empty.
void CVydListView::SelectAllRows() {
    for (long row = 0; row < GetItemCount(); ++row)
        SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}
