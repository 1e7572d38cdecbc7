/*
 * Keeps the optional columns as rows of two lists, where each row carries its column id as item
 * data and the title is only its text. OnInitDialog fills the shown list from m_Order and the
 * hidden one with the rest. Buttons and drags change the lists alone, and EnableButtons follows
 * the selection. m_Order refers to the caller's vector and is written only in OnOK, from the ids
 * of the shown list, so leaving the dialog another way changes nothing.
 */
#include "AddressBook/ui/dialogs/dlg_display_item_config.h"

#include <wx/utils.h>

#include <algorithm>

#include "platform/ui/dlg_list_ctrl.h"
#include "platform/ui/list_column_width.h"
#include "platform/ui/prompt.h"
#include "platform/ui/wx_text.h"

namespace {

// Ids 0 and 1 are the fixed leading columns, which OnOK puts back in front of the shown ones.
constexpr uint16_t kFirstOptional = 2;
constexpr uint16_t kLastOptional = 15;
constexpr uint16_t kLastResetShown = 5; // Reset shows "ID" to "Updated On"

// The row numbers are a snapshot: they no longer fit once a row above them is inserted or deleted.
std::vector<long> SelectedRows(const wxListCtrl& list) {
    std::vector<long> rows;
    for (long r = list.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); r >= 0;
         r = list.GetNextItem(r, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        rows.push_back(r);
    return rows;
}

// Leaves the other rows' selection alone, so in a list that allows several, rows selected one
// after another add up.
void Select(wxListCtrl& list, long row) {
    list.SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                      wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

} // namespace

CDlgDisplayItemConfig::CDlgDisplayItemConfig(wxWindow* parent, std::vector<uint16_t>& order,
                                             const std::vector<_COLUMNDATA>& columns)
    : CQuillmereDialog(parent, kTemplate, kHelpContext), m_Order(order), m_Columns(columns) {}

CDlgDisplayItemConfig::~CDlgDisplayItemConfig() = default;

// To be called only once OnInitDialog has attached both lists, since the pointer is used without a
// test.
kv::ui::CDlgListCtrl& CDlgDisplayItemConfig::Hidden() const {
    return *Ctl<kv::ui::CDlgListCtrl>(kHidden);
}

kv::ui::CDlgListCtrl& CDlgDisplayItemConfig::Shown() const {
    return *Ctl<kv::ui::CDlgListCtrl>(kShown);
}

// Null when no column has this id. The pointer leads into m_Columns and holds only while that
// vector is unchanged.
const _COLUMNDATA* CDlgDisplayItemConfig::Column(uint16_t id) const {
    for (const _COLUMNDATA& c : m_Columns)
        if (c.m_nId == id)
            return &c;
    return nullptr;
}

wxString CDlgDisplayItemConfig::RowText(uint16_t id) const {
    const _COLUMNDATA* c = Column(id);
    return c ? kv::ui::ShowableWx(kv::ui::ToWxUnits(c->m_strTitle)) : wxString();
}

void CDlgDisplayItemConfig::Append(wxListCtrl& list, uint16_t id) {
    const long at = list.InsertItem(list.GetItemCount(), RowText(id));
    list.SetItemData(at, id);
}

std::vector<uint16_t> CDlgDisplayItemConfig::Ids(const wxListCtrl& list) {
    std::vector<uint16_t> ids;
    for (long r = 0; r < list.GetItemCount(); ++r)
        ids.push_back(uint16_t(list.GetItemData(r)));
    return ids;
}

bool CDlgDisplayItemConfig::OnInitDialog() {
    auto* hidden = AttachList(kHidden);
    auto* shown = AttachList(kShown);
    if (hidden == nullptr || shown == nullptr)
        return false;
    // Rows move between the lists: each list's column holds every optional
    // column's title.
    kv::ui::CColumnTexts texts;
    for (uint16_t id = kFirstOptional; id <= kLastOptional; ++id)
        texts.cells.push_back(RowText(id));
    for (auto* list : {hidden, shown}) {
        list->AppendColumn("", wxLIST_FORMAT_LEFT, 140);
        kv::ui::WidenColumn(*list, 0, texts);
    }
    // m_Order also holds the fixed ids, which are passed over here.
    for (uint16_t id : m_Order)
        if (id >= kFirstOptional)
            Append(*shown, id);
    // A sorted copy, so that the hidden rows come in id order whatever the order of m_Columns.
    // With columns 0 to 6 and m_Order {0, 1, 4, 2}, the shown list gets 4, 2 and the hidden one 3,
    // 5, 6.
    std::vector<_COLUMNDATA> by_id = m_Columns;
    std::sort(by_id.begin(), by_id.end(),
              [](const _COLUMNDATA& a, const _COLUMNDATA& b) { return a.m_nId < b.m_nId; });
    for (const _COLUMNDATA& c : by_id)
        if (c.m_nId >= kFirstOptional &&
            std::find(m_Order.begin(), m_Order.end(), c.m_nId) == m_Order.end())
            Append(*hidden, c.m_nId);
    if (hidden->GetItemCount() > 0)
        Select(*hidden, 0);
    EnableButtons();
    Control(kUp)->Disable();
    Control(kDown)->Disable();

    BindSelectionChanged(hidden, shown, [this] { EnableButtons(); });
    Control(kAdd)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); });
    Control(kDelete)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); });
    Control(kUp)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnUp(); });
    Control(kDown)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDown(); });
    Control(kReset)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnReset(); });
    // The callback gets the number of the list the rows come from: 1 is the hidden list, so its
    // rows are added.
    m_Drag.Attach(this, hidden, shown, [this](int from) {
        if (from == 1)
            OnAdd();
        else
            OnDelete();
    });
    return true;
}

void CDlgDisplayItemConfig::EnableButtons() {
    Control(kAdd)->Enable(Hidden().GetSelectedItemCount() > 0);
    Control(kDelete)->Enable(Shown().GetSelectedItemCount() > 0);
    // Up and Down go by the first selected row alone. Of four rows, row 0 allows only Down and row
    // 3 only Up; without a selection the row is -1 and both are off.
    const long row = Shown().GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    Control(kUp)->Enable(row >= 1);
    Control(kDown)->Enable(row >= 0 && row < Shown().GetItemCount() - 1);
}

void CDlgDisplayItemConfig::MoveSelected(kv::ui::CDlgListCtrl& target,
                                         kv::ui::CDlgListCtrl& source) {
    // Serves only to count the rows to move; the loop looks up each row number afresh.
    const std::vector<long> selected = SelectedRows(source);
    if (selected.empty())
        return;
    // Clears the target's old selection, so that just the rows arriving now end up selected there.
    for (long r : SelectedRows(target))
        target.SetItemState(r, 0, wxLIST_STATE_SELECTED);
    for (size_t n = 0; n < selected.size(); ++n) {
        // Each deletion shifts the rows below it, so the first selected row is searched again.
        // With rows 1 and 3 selected, row 1 goes first, the old row 3 becomes row 2 and is found
        // next.
        const long r = source.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
        if (r < 0)
            break;
        // Text and id have to be copied before DeleteItem, after which r means another row.
        const long at = target.InsertItem(target.GetItemCount(), source.GetItemText(r));
        target.SetItemData(at, source.GetItemData(r));
        source.DeleteItem(r);
        Select(target, at);
    }
    // Selecting the source's focused row, if it has one, keeps the button for this direction
    // enabled for another move. EnableButtons must therefore run after it.
    const long focused = source.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    if (focused >= 0)
        source.SetItemState(focused, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    EnableButtons();
}

void CDlgDisplayItemConfig::OnAdd() {
    MoveSelected(Shown(), Hidden());
}

void CDlgDisplayItemConfig::OnDelete() {
    MoveSelected(Hidden(), Shown());
}

void CDlgDisplayItemConfig::OnUp() {
    wxListCtrl& list = Shown();
    const long row = list.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row < 1)
        return;
    const wxString text = list.GetItemText(row);
    const wxUIntPtr id = list.GetItemData(row);
    list.DeleteItem(row);
    // With the row taken out, row - 1 is the place before its former neighbour above: C at row 2
    // of A, B, C goes in at 1 and gives A, C, B.
    const long at = list.InsertItem(row - 1, text);
    list.SetItemData(at, id);
    Select(list, at);
    EnableButtons();
}

void CDlgDisplayItemConfig::OnDown() {
    wxListCtrl& list = Shown();
    const long row = list.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row < 0 || row >= list.GetItemCount() - 1)
        return;
    const wxString text = list.GetItemText(row);
    const wxUIntPtr id = list.GetItemData(row);
    list.DeleteItem(row);
    // The deletion moved the next row up into this one's place, so row + 1 lies just behind it: A
    // at row 0 of A, B, C gives B, A, C. For the last row but one, row + 1 equals the new count
    // and the insertion appends.
    const long at = list.InsertItem(row + 1, text);
    list.SetItemData(at, id);
    Select(list, at);
    EnableButtons();
}

// Ids 2 to 5 go to the shown list and 6 to 15 to the hidden one, each in id order; an id without a
// column is left out.
void CDlgDisplayItemConfig::OnReset() {
    Hidden().DeleteAllItems();
    Shown().DeleteAllItems();
    for (uint16_t id = kFirstOptional; id <= kLastOptional; ++id)
        if (Column(id))
            Append(id <= kLastResetShown ? Shown() : Hidden(), id);
    EnableButtons();
}

void CDlgDisplayItemConfig::OnOK() {
    // Shown rows 4, 2 thus give {0, 1, 4, 2}.
    m_Order = {0, 1};
    for (uint16_t id : Ids(Shown()))
        m_Order.push_back(id);
    EndDialog(kv::ui::IDOK);
}
