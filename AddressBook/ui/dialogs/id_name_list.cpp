/*
 * Fills a report-style wxListCtrl with id/name rows and keeps it sorted. Attach comes first, since
 * the other methods work on the list it stores. Each row carries its id as item data, and that is
 * what sorting and reading back go by; the name sort takes its texts from m_Names, not from the
 * cells, so names have to be set there as well as in the rows. InitialSort, OnColumnClick and
 * Resort share the sort column and the direction the next click will use.
 */
#include "AddressBook/ui/dialogs/id_name_list.h"

#include <wx/imaglist.h>

#include "AddressBook/model/adr_strings.h"
#include "AddressBook/ui/dialogs/dlg_input_check.h"
#include "AddressBook/ui/quillmere_res.h"
#include "platform/ui/list_column_width.h"
#include "platform/ui/wx_text.h"

namespace {

constexpr uint32_t kIconDescending = 181;
constexpr uint32_t kIconAscending = 182;
// The generic list draws its header from the small image list: the row
// icon is image 0 there, the two marks follow.
constexpr int kFirstMarkImage = 1;

struct SortContext {
    bool by_id;
    bool ascending;
    const std::map<uint16_t, std::u16string>* names;
};

// a and b are the item data of two rows, the ids AddRow stored, not row positions.
int wxCALLBACK CompareRows(wxIntPtr a, wxIntPtr b, wxIntPtr data) {
    const auto* c = reinterpret_cast<const SortContext*>(data);
    return CompareIdNameRows(uint16_t(a), uint16_t(b), c->by_id, c->ascending, *c->names);
}

} // namespace

void CIdNameList::Attach(wxListCtrl* list, bool name_only, uint32_t row_icon, uint32_t name_title,
                         int id_width, int name_width) {
    m_pList = list;
    m_bNameOnly = name_only;
    m_bRowIcon = row_icon != 0;
    if (list == nullptr)
        return;
    auto* images = new wxImageList(16, 16, true, 3);
    wxBitmap icon = row_icon ? quillmere_res::Icon(row_icon, 16) : wxBitmap();
    // Without a usable row icon a blank bitmap still takes image 0, so that the two marks stay at
    // 1 and 2; AddRow then gives the rows no image.
    if (!icon.IsOk()) {
        icon = wxBitmap(16, 16, 32);
        m_bRowIcon = false;
    }
    images->Add(icon);
    // Descending before ascending: the order has to match kMarkDescending (0) and kMarkAscending
    // (1).
    images->Add(quillmere_res::Icon(kIconDescending, 16));
    images->Add(quillmere_res::Icon(kIconAscending, 16));
    // AssignImageList hands the images over to the list, which deletes them.
    list->AssignImageList(images, wxIMAGE_LIST_SMALL);
    list->DeleteAllColumns();
    if (!name_only)
        list->AppendColumn(kv::ui::ToWx(AdrLoadString(dlg_string::kId)), wxLIST_FORMAT_LEFT,
                           id_width);
    list->AppendColumn(kv::ui::ToWx(AdrLoadString(name_title)), wxLIST_FORMAT_LEFT, name_width);
    // Every header shows the sort mark as a picture beside its title; the
    // first column's cells show the row icon, the id column's three digits.
    for (int c = 0; c < list->GetColumnCount(); ++c) {
        wxListItem column;
        column.SetMask(wxLIST_MASK_TEXT);
        list->GetColumn(c, column);
        kv::ui::CColumnTexts texts;
        texts.titles = {column.GetText()};
        texts.title_picture = true;
        texts.cell_picture = c == 0 && m_bRowIcon;
        if (ById(c))
            for (char digit = '0'; digit <= '9'; ++digit)
                texts.cells.push_back(wxString(3, digit));
        kv::ui::WidenColumn(*list, c, texts);
    }
}

long CIdNameList::AddRow(const _IDMEMBER& row) {
    if (m_pList == nullptr)
        return -1;
    const wxString name = kv::ui::ShowableWx(kv::ui::ToWxUnits(row.m_strName));
    // Id 7 is shown as 007, while 1234 keeps all four digits.
    const wxString first = m_bNameOnly ? name : wxString::Format("%03d", int(row.m_nId));
    const long at = m_pList->InsertItem(m_pList->GetItemCount(), first, m_bRowIcon ? 0 : -1);
    if (!m_bNameOnly)
        m_pList->SetItem(at, 1, name);
    m_pList->SetItemData(at, row.m_nId);
    return at;
}

void CIdNameList::Clear() {
    if (m_pList)
        m_pList->DeleteAllItems();
}

std::vector<_IDMEMBER> CIdNameList::Rows() const {
    std::vector<_IDMEMBER> rows;
    if (m_pList == nullptr)
        return rows;
    const int name_column = m_bNameOnly ? 0 : 1;
    for (long r = 0; r < m_pList->GetItemCount(); ++r) {
        const uint16_t id = uint16_t(m_pList->GetItemData(r));
        // The name as given where the list still shows it: a lone surrogate
        // is shown replaced.
        const auto it = m_Names.find(id);
        const wxString shown = m_pList->GetItemText(r, name_column);
        std::u16string name = kv::ui::FromWxUnits(shown);
        if (it != m_Names.end() && kv::ui::ShowableWx(kv::ui::ToWxUnits(it->second)) == shown)
            name = it->second;
        rows.push_back({id, name});
    }
    return rows;
}

std::vector<uint16_t> CIdNameList::Ids() const {
    std::vector<uint16_t> ids;
    for (long r = 0; m_pList && r < m_pList->GetItemCount(); ++r)
        ids.push_back(uint16_t(m_pList->GetItemData(r)));
    return ids;
}

void CIdNameList::Sort(int c, bool ascending) {
    if (m_pList == nullptr)
        return;
    // The context may live on the stack because SortItems has finished with it when it returns.
    SortContext context{ById(c), ascending, &m_Names};
    m_pList->SortItems(CompareRows, reinterpret_cast<wxIntPtr>(&context));
    Mark(c, ascending ? kMarkAscending : kMarkDescending);
}

// A mark of -1 clears the header. Otherwise the image is one past the mark: kMarkAscending (1)
// gives image 2, icon 182.
void CIdNameList::Mark(int c, int mark) {
    m_Marks.erase(c);
    if (mark >= 0)
        m_Marks[c] = mark;
    if (m_pList == nullptr || c < 0 || c >= m_pList->GetColumnCount())
        return;
    wxListItem item;
    item.SetMask(wxLIST_MASK_IMAGE);
    item.SetImage(mark >= 0 ? kFirstMarkImage + mark : -1);
    m_pList->SetColumn(c, item);
}

int CIdNameList::HeaderMark(int c) const {
    const auto it = m_Marks.find(c);
    return it != m_Marks.end() ? it->second : -1;
}

void CIdNameList::InitialSort() {
    m_nSortColumn = 0;
    Sort(0, true);
    m_bNextAscending = false;
}

// A new column starts ascending and the old one loses its mark. After InitialSort, a click on
// column 0 sorts it descending; a click on column 1 then sorts by name ascending, and a second one
// descending.
void CIdNameList::OnColumnClick(int c) {
    if (c != m_nSortColumn) {
        Mark(m_nSortColumn, -1);
        m_bNextAscending = true;
        m_nSortColumn = c;
    }
    Sort(c, m_bNextAscending);
    m_bNextAscending = !m_bNextAscending;
}

void CIdNameList::Resort() {
    // The flag holds the direction of the next click, so its opposite is the one last used.
    // InitialSort has to come first, as the flag's starting value would give a descending sort
    // here.
    Sort(m_nSortColumn, !m_bNextAscending);
}
