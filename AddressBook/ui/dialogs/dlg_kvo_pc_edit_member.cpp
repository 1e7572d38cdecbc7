/*
 * Lets the user move rows between a left list of what can be chosen and a right list of what is
 * chosen. The two lists are the working state, and each row carries its id as item data. The
 * buttons and dragging all end in Move, which applies the limit and carries the rows across. The
 * caller's result vector is written only by OnOK, from the right list.
 */
#include "AddressBook/ui/dialogs/dlg_kvo_pc_edit_member.h"

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "AddressBook/model/adr_strings.h"
#include "AddressBook/ui/dialogs/dlg_input_check.h"
#include "AddressBook/ui/quillmere_res.h"
#include "platform/ui/dlg_list_ctrl.h"
#include "platform/ui/prompt.h"
#include "platform/ui/wx_text.h"

namespace {

constexpr uint32_t kGroupsCaptionLeft = 61292;   // "&List of Selectable Groups :"
constexpr uint32_t kGroupsCaptionRight = 61301;  // "This Entry is a member &of :"
constexpr uint32_t kEntriesCaptionLeft = 61290;  // "&List of Selectable Registers :"
constexpr uint32_t kEntriesCaptionRight = 61291; // "&Members in Group :"
constexpr int kLeft = 1;
constexpr int kRight = 2;

// Collects the row numbers from top to bottom; starting at -1 includes row 0. They hold only until
// a row is inserted or deleted.
std::vector<long> SelectedRows(wxListCtrl& list) {
    std::vector<long> rows;
    for (long r = list.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); r >= 0;
         r = list.GetNextItem(r, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        rows.push_back(r);
    return rows;
}

} // namespace

CDlgKvoPcEditMember::CDlgKvoPcEditMember(wxWindow* parent, const _EDITMEMBERPARAM& param,
                                         std::vector<_IDMEMBER>& result, const CAdrData* book)
    : CQuillmereDialog(parent, kTemplate, kHelpContext), m_Param(param), m_Result(result),
      m_pBook(book) {}

CDlgKvoPcEditMember::~CDlgKvoPcEditMember() = default;

// Any value other than kLeft means the right list. The other methods use the pointer unchecked,
// relying on OnInitDialog to have failed if a list is missing.
kv::ui::CDlgListCtrl* CDlgKvoPcEditMember::ListOf(int which) const {
    return Ctl<kv::ui::CDlgListCtrl>(which == kLeft ? kLeftList : kRightList);
}

bool CDlgKvoPcEditMember::OnInitDialog() {
    kv::ui::CDlgListCtrl* left = AttachList(kLeftList);
    kv::ui::CDlgListCtrl* right = AttachList(kRightList);
    if (left == nullptr || right == nullptr)
        return false;
    SetBigIcon(m_Param.m_nWindowIcon);
    if (!m_Param.m_strTitle.empty())
        SetTitle(kv::ui::ShowableWx(kv::ui::ToWxUnits(m_Param.m_strTitle)));

    const bool groups = m_Param.m_nMode == _EDITMEMBERPARAM::kGroupsForEntry;
    const uint32_t name_title = groups ? 61247 : 61216; // "Group Name" : "Name"
    m_Left.Attach(left, m_Param.m_bNameOnly != 0, m_Param.m_nRowIcon, name_title, 60, 150);
    m_Right.Attach(right, m_Param.m_bNameOnly != 0, m_Param.m_nRowIcon, name_title, 60, 150);

    // Candidates already chosen are kept out of the left list, so an id does not stand on both
    // sides. Either list pointer may be null and then counts as empty.
    std::set<uint16_t> chosen;
    if (m_Param.m_pChosen)
        for (const _IDMEMBER& r : *m_Param.m_pChosen)
            chosen.insert(r.m_nId);
    // Stays as it was at opening while rows move, so that the limit check can tell the original
    // choice from later additions.
    m_ChosenAtOpen = chosen;
    if (m_Param.m_pCandidates)
        for (const _IDMEMBER& r : *m_Param.m_pCandidates)
            if (!chosen.count(r.m_nId))
                m_Left.AddRow(r);
    if (m_Param.m_pChosen)
        for (const _IDMEMBER& r : *m_Param.m_pChosen)
            m_Right.AddRow(r);

    if (auto* c = Ctl<wxStaticText>(kLeftCaption))
        c->SetLabel(kv::ui::ToWx(AdrLoadString(groups ? kGroupsCaptionLeft : kEntriesCaptionLeft)));
    if (auto* c = Ctl<wxStaticText>(kRightCaption))
        c->SetLabel(
            kv::ui::ToWx(AdrLoadString(groups ? kGroupsCaptionRight : kEntriesCaptionRight)));

    // Both lists get the names of all candidates, because a row can end up on either side.
    std::map<uint16_t, std::u16string> names;
    if (m_Param.m_pCandidates)
        for (const _IDMEMBER& r : *m_Param.m_pCandidates)
            names[r.m_nId] = r.m_strName;
    m_Left.SetNames(names);
    m_Right.SetNames(names);
    m_Left.InitialSort();
    m_Right.InitialSort();
    // Done after the sort, so that the row selected is the one then at the top.
    if (left->GetItemCount() > 0) {
        left->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                           wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    }
    // Called by hand because the selection handlers are bound only afterwards; the row selected
    // above would otherwise not be reflected in the buttons.
    EnableButtons();

    BindSelectionChanged(left, right, [this] { EnableButtons(); });
    left->Bind(wxEVT_LIST_COL_CLICK,
               [this](wxListEvent& e) { m_Left.OnColumnClick(e.GetColumn()); });
    right->Bind(wxEVT_LIST_COL_CLICK,
                [this](wxListEvent& e) { m_Right.OnColumnClick(e.GetColumn()); });
    if (wxWindow* add = Control(kAdd))
        add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); });
    if (wxWindow* del = Control(kDelete))
        del->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); });
    // The drag reports the side it started from, and the rows go to the opposite one.
    m_Drag.Attach(this, left, right,
                  [this](int from) { Move(from, from == kLeft ? kRight : kLeft); });
    return true;
}

void CDlgKvoPcEditMember::EnableButtons() {
    if (wxWindow* add = Control(kAdd))
        add->Enable(ListOf(kLeft)->GetSelectedItemCount() > 0);
    if (wxWindow* del = Control(kDelete))
        del->Enable(ListOf(kRight)->GetSelectedItemCount() > 0);
}

void CDlgKvoPcEditMember::OnAdd() {
    Move(kLeft, kRight);
}

void CDlgKvoPcEditMember::OnDelete() {
    Move(kRight, kLeft);
}

// Moves all selected rows or, when the limit refuses them, none.
void CDlgKvoPcEditMember::Move(int from, int to) {
    wxListCtrl& source = *ListOf(from);
    wxListCtrl& target = *ListOf(to);
    const std::vector<long> selected = SelectedRows(source);
    if (selected.empty())
        return;
    // Only additions to the right are limited. The check gets the ids to add and the number of
    // rows already there, before anything has moved.
    if (to == kRight) {
        std::vector<uint16_t> ids;
        for (long r : selected)
            ids.push_back(uint16_t(source.GetItemData(r)));
        const uint32_t refusal = PickerLimitMessage(m_Param, m_pBook, ids,
                                                    size_t(target.GetItemCount()), m_ChosenAtOpen);
        if (refusal != 0) {
            Box(refusal, kv::ui::MB_OK);
            return;
        }
    }
    // Clears the target's old selection, leaving just the moved rows selected, ready to be sent
    // back.
    for (long r : SelectedRows(target))
        target.SetItemState(r, 0, wxLIST_STATE_SELECTED);
    const int columns = source.GetColumnCount();
    for (size_t n = 0; n < selected.size(); ++n) {
        // Searches again each time because deleting shifts the rows below: with rows 1 and 3
        // selected, removing 1 turns 3 into 2, so the numbers in selected no longer fit.
        const long r = source.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
        if (r < 0)
            break;
        wxListItem item;
        item.SetId(r);
        item.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_IMAGE | wxLIST_MASK_DATA);
        source.GetItem(item);
        const long at = target.InsertItem(target.GetItemCount(), item.GetText(), item.GetImage());
        // InsertItem has set column 0, so the copying starts at 1.
        for (int c = 1; c < columns; ++c)
            target.SetItem(at, c, source.GetItemText(r, c));
        // Without the id the moved row could not be identified, as the limit check reads ids from
        // the item data.
        target.SetItemData(at, item.GetData());
        // The source row may go only now, after its texts, image and id have been copied.
        source.DeleteItem(r);
        target.SetItemState(at, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                            wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    }
    // Selects the source row that has the focus now, if there is one, so that the same button can
    // be pressed again at once.
    const long focused = source.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    if (focused >= 0)
        source.SetItemState(focused, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    EnableButtons();
}

void CDlgKvoPcEditMember::OnOK() {
    // Replaces the result rather than adding to it. An empty right list is a valid answer and
    // yields no rows, which makes the group dialog remove all members.
    m_Result = m_Right.Rows();
    EndDialog(kv::ui::IDOK);
}
