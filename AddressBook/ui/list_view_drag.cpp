// The list's drag and drop: its rows onto a group row, which adds the
// dragged entries to the group, or onto a tree category, which pastes
// copies of them there; one step of the document either way.
#include <wx/settings.h>
#include <wx/utils.h>

#include <algorithm>
#include <bit>

#include "AddressBook/doc/quillmere_doc.h"
#include "AddressBook/ui/list_view.h"
#include "AddressBook/ui/main_frame.h"
#include "AddressBook/ui/quillmere_ids.h"
#include "AddressBook/ui/quillmere_res.h"
#include "AddressBook/ui/tree_view.h"

namespace {

// AutoScroll moves one row per call, so a 50 ms period allows about twenty rows a second.
constexpr int kScrollPeriodMs = 50;

// What each tree category takes: no kind bit of the dragged rows may lie
// outside its mask.
uint32_t CategoryMask(int category) {
    // In a row code the top byte holds group kinds and the next byte entry kinds. So 0x01090000
    // lets the fax category take fax groups (0x01000000), fax entries (0x00010000) and PC-fax
    // entries (0x00080000), but no PC-fax group (0x08000000).
    switch (category) {
    case doc_category::kAddressBooks:
        return 0x0B0F0000;
    case doc_category::kPrinter:
        return 0x03070000;
    case doc_category::kFax:
        return 0x01090000;
    case doc_category::kEmail:
        return 0x02020000;
    case doc_category::kServer:
        return 0x00040000;
    case doc_category::kPcFax:
        return 0x08090000;
    default:
        return 0;
    }
}

// The entries a group row takes: only those of its own kind, as the
// document adds nothing else to it (a fax group no PC-fax entries, a PC-fax
// group no fax entries).
uint32_t GroupRowMask(uint32_t code) {
    // An entry's kind bit is its group's bit shifted down by eight: 0x02000000 takes 0x00020000.
    // An entry row has an empty top byte, gets 0 and so is no target.
    switch (code & 0xFF000000) {
    case 0x01000000:
        return 0x00010000;
    case 0x08000000:
        return 0x00080000;
    case 0x02000000:
        return 0x00020000;
    default:
        return 0;
    }
}

// A mouse position is relative to the window that sent the event, so that window has to convert
// it. Without one, the pointer's present position serves.
wxPoint ScreenOf(const wxMouseEvent& event) {
    if (auto* window = wxDynamicCast(event.GetEventObject(), wxWindow))
        return window->ClientToScreen(event.GetPosition());
    return wxGetMousePosition();
}

} // namespace

// The low 16 bits, the record's id, are dropped. An empty selection gives 0, which both drop tests
// refuse.
uint32_t CVydListView::SelectedKinds() {
    uint32_t kinds = 0;
    for (uint32_t code : GetSelectedRowCodes())
        kinds |= code & 0xFFFF0000;
    return kinds;
}

// A single row may go whatever its kind, and an empty selection may not. Several rows must share
// one group kind and one entry kind at most.
bool CVydListView::CanDragSelection() {
    const std::vector<uint32_t> codes = GetSelectedRowCodes();
    if (codes.size() <= 1)
        return codes.size() == 1;
    uint32_t kinds = 0;
    for (uint32_t code : codes) {
        kinds |= code & 0xFFFF0000;
        // Codes 0x00010003 and 0x01000002 add up to groups 1 and entries 1 and pass; a further
        // 0x00020005 makes entries 3, two bits, and fails.
        const uint32_t groups = kinds >> 24, entries = (kinds >> 16) & 0xFF;
        if (std::popcount(groups) > 1 || std::popcount(entries) > 1)
            return false;
        // A group goes only with entries of its own kind.
        if (groups != 0 && entries != 0 && groups != entries)
            return false;
    }
    return true;
}

// The masks hold entry bits only, so a selection with a group in it fits no row. For the same
// reason a selected row cannot be the target of its own drag.
bool CVydListView::CanDropOnRow(long row) {
    if (row < 0 || row >= GetItemCount())
        return false;
    const uint32_t kinds = SelectedKinds();
    const uint32_t mask = GroupRowMask(RowCode(row));
    return kinds != 0 && mask != 0 && (kinds & ~mask) == 0;
}

bool CVydListView::CanDropOnCategory(int category) {
    const CQuillmereDoc* doc = Doc();
    // These three categories take a drop only while the document has m_bPrinterOnline set,
    // whatever the kinds of the rows.
    if ((category == doc_category::kFax || category == doc_category::kEmail ||
         category == doc_category::kServer) &&
        (doc == nullptr || doc->m_bPrinterOnline == 0))
        return false;
    const uint32_t kinds = SelectedKinds();
    const uint32_t mask = CategoryMask(category);
    return kinds != 0 && mask != 0 && (kinds & ~mask) == 0;
}

// The last drag's targets are cleared before any test, so even a refused drag leaves none behind.
// They otherwise outlive EndDrag.
bool CVydListView::BeginDrag(long row) {
    m_wDropCategory = 0;
    m_dwDropData = 0;
    if (m_bDragging || !CanDragSelection())
        return false;
    // The row only supplies the picture, as the whole selection is dragged. An index outside the
    // list falls back to the first selected row.
    if (row < 0 || row >= GetItemCount())
        row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row < 0)
        return false;
    // The image hangs 4 pixels below the pointer, over every window.
    m_pDragImage = std::make_unique<wxGenericDragImage>(*this, row);
    if (!m_pDragImage->BeginDrag(wxPoint(0, -4), this, true)) {
        m_pDragImage.reset();
        return false;
    }
    m_pDragImage->Move(ScreenToClient(wxGetMousePosition()));
    m_pDragImage->Show();
    m_bDragging = true;
    m_pDropTree = nullptr;
    m_DropTreeItem = wxTreeItemId();
    m_nDropRow = -1;
    m_nDragCursor = 0;
    // The image's drag holds the mouse already on most ports; the drag
    // needs it either way.
    m_bCaptured = !HasCapture();
    // m_bCaptured records that the capture was taken here, so that EndDrag gives back only this
    // one.
    if (m_bCaptured)
        CaptureMouse();
    m_ScrollTimer.Start(kScrollPeriodMs);
    return true;
}

// Only rows in view are tested. GetCountPerPage counts whole rows, and the 2 extra cover one cut
// off at the bottom: with top 40 and 20 per page, rows 40 to 61 are tried.
long CVydListView::RowAtScreen(const wxPoint& screen) const {
    const wxPoint at = ScreenToClient(screen);
    const long top = std::max<long>(GetTopItem(), 0);
    const long end = std::min<long>(GetItemCount(), top + GetCountPerPage() + 2);
    for (long row = top; row < end; ++row) {
        wxRect r;
        if (GetItemRect(row, r) && r.Contains(at))
            return row;
    }
    return -1;
}

void CVydListView::SetRowDropHighlight(long row) {
    if (row == m_nDropRow)
        return;
    // The old row gets its colours back before the saved pair is overwritten with those of the new
    // row; the other way round, an edited row would lose its own background.
    if (m_nDropRow >= 0 && m_nDropRow < GetItemCount()) {
        // A row without colours of its own gets the list's: an unset colour
        // would leave the highlight's in place.
        SetItemBackgroundColour(m_nDropRow,
                                m_DropRowBack.IsOk() ? m_DropRowBack : GetBackgroundColour());
        SetItemTextColour(m_nDropRow, m_DropRowText.IsOk() ? m_DropRowText : GetTextColour());
    }
    m_nDropRow = -1;
    if (row < 0 || row >= GetItemCount())
        return;
    m_DropRowBack = GetItemBackgroundColour(row);
    m_DropRowText = GetItemTextColour(row);
    SetItemBackgroundColour(row, wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT));
    SetItemTextColour(row, wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT));
    m_nDropRow = row;
}

void CVydListView::SetTreeDropHighlight(CVydTreeView* tree, const wxTreeItemId& item) {
    if (tree == m_pDropTree && item == m_DropTreeItem)
        return;
    if (m_pDropTree && m_DropTreeItem.IsOk()) {
        m_pDropTree->SetItemDropHighlight(m_DropTreeItem, false);
        m_pDropTree->Update();
    }
    m_pDropTree = tree;
    m_DropTreeItem = item;
    if (tree && item.IsOk())
        tree->SetItemDropHighlight(item, true);
}

void CVydListView::ShowDragCursor(uint32_t cursor) {
    // This runs on every move, so the cursor is set only when it changes. BeginDrag and EndDrag
    // reset the number to 0 to let the next drag's first cursor through.
    if (cursor == m_nDragCursor)
        return;
    m_nDragCursor = cursor;
    SetCursor(quillmere_res::Cursor(cursor));
}

void CVydListView::DragTo(const wxPoint& screen) {
    if (!m_bDragging)
        return;
    m_ptLast = screen;
    m_bHavePoint = true;
    // Both targets are worked out afresh on each move, so at most one is set and leaving a target
    // clears it.
    m_wDropCategory = 0;
    m_dwDropData = 0;
    if (m_pDragImage) {
        m_pDragImage->Move(ScreenToClient(screen));
        // The image stays hidden while the list or tree repaints its highlight beneath it, and is
        // shown again at the end.
        m_pDragImage->Hide();
    }
    CVydListView* list = nullptr;
    CVydTreeView* tree = nullptr;
    // The pointer may be over a child window of the list or tree, so the parents are searched up
    // to the top-level window.
    for (wxWindow* w = wxFindWindowAtPoint(screen); w != nullptr && !list && !tree;
         w = w->IsTopLevel() ? nullptr : w->GetParent()) {
        list = dynamic_cast<CVydListView*>(w);
        tree = dynamic_cast<CVydTreeView*>(w);
    }
    if (list == this) {
        // One highlight at a time: the tree's goes when the pointer comes back.
        SetTreeDropHighlight(nullptr, wxTreeItemId());
        const long row = RowAtScreen(screen);
        if (row >= 0 && CanDropOnRow(row)) {
            SetRowDropHighlight(row);
            m_dwDropData = RowCode(row);
            ShowDragCursor(ui_res::kDropCursor);
        } else {
            SetRowDropHighlight(-1);
            ShowDragCursor(ui_res::kNoDropCursor);
        }
        Update();
    } else if (tree != nullptr) {
        SetRowDropHighlight(-1);
        int flags = 0;
        const wxTreeItemId item = tree->HitTest(tree->ScreenToClient(screen), flags);
        // Only a hit on an item's icon or label counts; the blank space beside it gives no
        // category.
        const int category = item.IsOk() && (flags & wxTREE_HITTEST_ONITEM)
                                 ? tree->GetItemCategory(item)
                                 : doc_category::kNone;
        if (CanDropOnCategory(category)) {
            SetTreeDropHighlight(tree, item);
            m_wDropCategory = uint16_t(category);
            ShowDragCursor(ui_res::kDropCursor);
        } else {
            SetTreeDropHighlight(nullptr, wxTreeItemId());
            ShowDragCursor(ui_res::kNoDropCursor);
        }
        tree->Update();
    } else {
        SetRowDropHighlight(-1);
        SetTreeDropHighlight(nullptr, wxTreeItemId());
        ShowDragCursor(ui_res::kNoDropCursor);
    }
    if (m_pDragImage)
        m_pDragImage->Show();
}

// The timer ticks without mouse moves, so the last point is used. With top 10 and 20 rows per
// page, resting on row 29 scrolls down while a row 30 exists, and row 10 scrolls up.
void CVydListView::AutoScroll() {
    if (!m_bDragging || !m_bHavePoint)
        return;
    const long row = RowAtScreen(m_ptLast);
    if (row < 0)
        return;
    const long top = GetTopItem();
    const long last = top + GetCountPerPage() - 1;
    if (row == top && top > 0)
        ScrollRows(-1);
    else if (row == last && last < GetItemCount() - 1)
        ScrollRows(1);
    else
        return;
    if (m_pDragImage)
        m_pDragImage->Hide();
    Update();
    if (m_pDragImage)
        m_pDragImage->Show();
}

void CVydListView::ScrollRows(int rows) {
    wxRect r;
    if (GetItemCount() == 0 || !GetItemRect(std::max<long>(GetTopItem(), 0), r))
        return;
    // ScrollList takes pixels in a report list, so one row is the height of the top row's
    // rectangle.
    ScrollList(0, rows * r.height);
}

// A second call returns 0, so the button, a lost capture and Esc may all end the same drag. The
// target members keep their values for the caller.
int CVydListView::EndDrag() {
    if (!m_bDragging)
        return 0;
    if (m_bCaptured && HasCapture())
        ReleaseMouse();
    m_bCaptured = false;
    m_ScrollTimer.Stop();
    m_bDragging = false;
    m_bHavePoint = false;
    if (m_pDragImage) {
        m_pDragImage->Hide();
        m_pDragImage->EndDrag();
        m_pDragImage.reset();
    }
    m_nDragCursor = 0;
    SetCursor(wxNullCursor);
    const int outcome = m_dwDropData != 0 ? 1 : m_wDropCategory != 0 ? 2 : 0;
    SetRowDropHighlight(-1);
    SetTreeDropHighlight(nullptr, wxTreeItemId());
    Refresh();
    return outcome;
}

void CVydListView::OnBeginDrag(wxListEvent& event) {
    BeginDrag(event.GetIndex());
}

void CVydListView::OnMouseMove(wxMouseEvent& event) {
    event.Skip();
    if (m_bDragging)
        DragTo(ScreenOf(event));
}

void CVydListView::OnCaptureLost(wxMouseCaptureLostEvent&) {
    // Another window took the mouse: the drag ends without a drop.
    m_bCaptured = false;
    // The capture is already gone, so the flag is cleared first to keep EndDrag from releasing it
    // again. The outcome is ignored.
    EndDrag();
}

void CVydListView::OnLButtonUp(wxMouseEvent& event) {
    event.Skip();
    if (!m_bDragging)
        return;
    // The target is the one under the pointer at the last move.
    const uint32_t row_code = m_dwDropData;
    const int category = m_wDropCategory;
    // The drag ends before the document changes, so the highlight comes off while its row index
    // still fits the list.
    const int outcome = EndDrag();
    CQuillmereDoc* doc = Doc();
    if (outcome == 0 || doc == nullptr)
        return;
    _CLIPDATA clip;
    if (!doc->CopySelection(clip))
        return;
    if (outcome == 1) {
        // The group is named by its row code, not its index, so the target does not depend on row
        // positions.
        doc->AddSelectionToGroup(&clip, row_code);
        return;
    }
    doc->Paste(&clip, category);
    // Entries that changed their kind on the way show where they went.
    CVydTreeView* tree = m_Frame.TreeView();
    if (tree == nullptr || tree->GetSelectedCategory() == doc_category::kAddressBooks)
        return;
    // These are the two crossings the category masks allow: 0x01090000 and 0x08090000 both accept
    // fax and PC-fax entries.
    if ((category == doc_category::kFax && !clip.m_Data.m_PcFaxMembers.IsEmpty()) ||
        (category == doc_category::kPcFax && !clip.m_Data.m_FaxMembers.IsEmpty()))
        tree->GetCategoryItem(category);
}
