/*
 * Runs a row drag between two list controls from the mouse and key events of their dialog. Attach
 * wires the events: a press or a list's own drag event leads to Begin, motion to Move, release to
 * Drop, and Escape or a lost capture to Cancel. The drag image is the state they share, as it
 * exists only while a drag is running. Rows are not moved here; the callback given to Attach gets
 * the number of the list they leave.
 */
#include "AddressBook/ui/dialogs/two_list_drag.h"

#include <wx/utils.h>

#include "AddressBook/ui/quillmere_res.h"
#include "platform/ui/dlg_list_ctrl.h"

namespace {
constexpr uint32_t kCursorOverList = 105;
constexpr uint32_t kCursorElsewhere = 106;
} // namespace

void BindSelectionChanged(wxListCtrl* first, wxListCtrl* second, std::function<void()> changed) {
    // Four bindings in all, each with its own copy of the callback.
    for (wxListCtrl* list : {first, second})
        for (auto type : {wxEVT_LIST_ITEM_SELECTED, wxEVT_LIST_ITEM_DESELECTED})
            list->Bind(type, [changed](wxListEvent& e) {
                e.Skip();
                changed();
            });
}

// Ends a drag still running, which uses the dialog, so the dialog must not be gone before this
// object.
CTwoListDrag::~CTwoListDrag() {
    Cancel();
}

void CTwoListDrag::Attach(wxWindow* dialog, wxListCtrl* first, wxListCtrl* second,
                          std::function<void(int from)> move) {
    m_pDialog = dialog;
    m_pLists[0] = first;
    m_pLists[1] = second;
    m_Move = std::move(move);
    dialog->Bind(kv::ui::wxEVT_DLGLIST_BEGIN_DRAG, [this](wxCommandEvent&) { Begin(); });
    dialog->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
        Begin();
        e.Skip();
    });
    dialog->Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
        e.Skip();
        Move();
    });
    dialog->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
        e.Skip();
        // Without a drag Drop returns {0, 0}, so the release of an ordinary click moves nothing.
        const int source = Drop().first;
        if (source != 0 && m_Move)
            m_Move(source);
    });
    dialog->Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& e) {
        e.Skip();
        const int under = ListAt(wxGetMousePosition());
        if (under != 0 && m_Move)
            m_Move(under);
    });
    dialog->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        // The drag ends; the key never reaches the dialog, which stays open.
        if (e.GetKeyCode() == WXK_ESCAPE && Dragging()) {
            Cancel();
            return;
        }
        e.Skip();
    });
    dialog->Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { Cancel(); });
}

int CTwoListDrag::ListAt(const wxPoint& screen) const {
    for (int i = 0; i < 2; ++i)
        if (m_pLists[i] && m_pLists[i]->GetScreenRect().Contains(screen))
            return i + 1;
    return 0;
}

bool CTwoListDrag::Begin() {
    // A press and the list's drag event can both arrive for one gesture; the second finds the
    // image and is ignored.
    if (m_pImage || m_pDialog == nullptr)
        return false;
    m_nSource = ListAt(wxGetMousePosition());
    if (m_nSource == 0)
        return false;
    wxListCtrl& list = *m_pLists[m_nSource - 1];
    const long first = list.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (first < 0) {
        m_nSource = 0;
        return false;
    }
    // Only the first selected row is drawn, however many are selected.
    m_pImage = std::make_unique<wxGenericDragImage>(list, first);
    if (!m_pImage->BeginDrag(wxPoint(0, -4), m_pDialog, true)) {
        m_pImage.reset();
        m_nSource = 0;
        return false;
    }
    // Placed before it is shown, so that it does not appear elsewhere first. The position is in
    // the dialog's client coordinates even though the image is drawn over the whole screen.
    m_pImage->Move(m_pDialog->ScreenToClient(wxGetMousePosition()));
    m_pImage->Show();
    return true;
}

void CTwoListDrag::Move() {
    if (!m_pImage)
        return;
    const wxPoint at = wxGetMousePosition();
    m_pDialog->SetCursor(
        quillmere_res::Cursor(ListAt(at) != 0 ? kCursorOverList : kCursorElsewhere));
    m_pImage->Move(m_pDialog->ScreenToClient(at));
}

std::pair<int, int> CTwoListDrag::Drop() {
    if (!m_pImage)
        return {0, 0};
    // Taken before Cancel, which sets m_nSource to 0. Dragging from list 1 to list 2 gives {1, 2};
    // releasing over list 1 gives {0, 0}.
    const int source = m_nSource;
    Cancel();
    const int target = ListAt(wxGetMousePosition());
    if (source != 0 && target != 0 && target != source)
        return {source, target};
    return {0, 0};
}

void CTwoListDrag::Cancel() {
    // Cleared even when there is no image, so calling this again does no harm.
    m_nSource = 0;
    if (!m_pImage)
        return;
    m_pImage->Hide();
    m_pImage->EndDrag();
    m_pImage.reset();
    if (m_pDialog)
        m_pDialog->SetCursor(wxNullCursor);
}
