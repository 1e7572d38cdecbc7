/*
 * Lets the user move candidates between an available and a chosen list, with selection_ as the
 * model behind both controls. Each operation keeps one order: ReadSelection brings the controls'
 * state into the model, selection_ makes the change, and ShowLists redraws from it. Buttons,
 * double clicks, drops and column clicks all take this path. A drag lives in drag_ and
 * drag_source_ from OnBeginDrag until the button is released, Escape is pressed or the mouse
 * capture is lost.
 */
#include "IFDLL/ui/import_sel_line_dlg.h"

#include <wx/button.h>
#include <wx/utils.h>

#include "IFDLL/ui/list_images.h"
#include "IFDLL/yarnstok_app.h"
#include "platform/ui/help.h"

namespace yarnstok {

namespace {
constexpr int kAvailableList = 1026;
constexpr int kChosenList = 1025;
constexpr int kAddButton = 1027;
constexpr int kDeleteButton = 1012;
} // namespace

// The flags come in by value and move into selection_, so the caller's copy changes only if it
// takes selection().flags() back after OK.
CImportSelLineDlg::CImportSelLineDlg(wxWindow* parent, int32_t target,
                                     const CImportCandidates& candidates, int32_t options,
                                     int32_t limit, std::vector<int32_t> flags,
                                     const CAbifData* limits_from)
    : CL10NDialog(kTemplate, parent),
      selection_(target, candidates, options, limit, std::move(flags), limits_from) {}

CImportSelLineDlg::CImportSelLineDlg(wxWindow* parent, int32_t target, const CAbifData& candidates,
                                     int32_t options, int32_t limit, std::vector<int32_t> flags,
                                     const CAbifData* limits_from)
    : CL10NDialog(kTemplate, parent),
      selection_(target, candidates, options, limit, std::move(flags), limits_from) {}

bool CImportSelLineDlg::OnInitDialog() {
    const int ids[2] = {kAvailableList, kChosenList};
    const CImportSelection::ListId models[2] = {CImportSelection::kAvailable,
                                                CImportSelection::kChosen};
    // Index 0 is the available list and index 1 the chosen one; ListOf, ListAt and EnableButtons
    // rely on this order.
    for (int i = 0; i < 2; ++i) {
        lists_[i] =
            new CSelLineList(this, ids[i], selection_, models[i], ItemImage(selection_.target()));
        if (!resource()->AttachUnknownControl(wxString::Format("IDC_%d", ids[i]), lists_[i], this))
            return false;
        lists_[i]->SetName(wxString::Format("IDC_%d", ids[i]));
        lists_[i]->AssignImageList(MakeListImages(selection_.target()), wxIMAGE_LIST_SMALL);
        AppendColumns(*lists_[i], selection_.target());
        lists_[i]->Bind(wxEVT_LIST_COL_CLICK, &CImportSelLineDlg::OnColumnClick, this);
        lists_[i]->Bind(wxEVT_LIST_ITEM_SELECTED, &CImportSelLineDlg::OnItemChanged, this);
        lists_[i]->Bind(wxEVT_LIST_ITEM_DESELECTED, &CImportSelLineDlg::OnItemChanged, this);
    }
    // The model must be filled before ShowLists draws from it.
    selection_.Fill();
    ShowLists();

    Bind(wxEVT_BUTTON, &CImportSelLineDlg::OnAdd, this, FindControl(this, kAddButton)->GetId());
    Bind(wxEVT_BUTTON, &CImportSelLineDlg::OnDelete, this,
         FindControl(this, kDeleteButton)->GetId());
    Bind(wxEVT_BUTTON, &CImportSelLineDlg::OnOk, this, wxID_OK);
    Bind(wxEVT_BUTTON, &CImportSelLineDlg::OnHelp, this, wxID_HELP);
    Bind(wxEVT_LEFT_DCLICK, &CImportSelLineDlg::OnDoubleClick, this);
    Bind(wxEVT_DLGLIST_BEGIN_DRAG, &CImportSelLineDlg::OnBeginDrag, this);
    // A left press reaching the dialog also tries to start a drag. OnBeginDrag checks the pointer
    // itself and does nothing outside the two lists.
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
        wxCommandEvent start(wxEVT_DLGLIST_BEGIN_DRAG, kDlgListBeginDragId);
        OnBeginDrag(start);
        e.Skip();
    });
    Bind(wxEVT_MOTION, &CImportSelLineDlg::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &CImportSelLineDlg::OnLeftUp, this);
    Bind(wxEVT_CHAR_HOOK, &CImportSelLineDlg::OnCharHook, this);
    // wxWidgets expects a window that captures the mouse to handle losing it. The drag ends here
    // without a drop.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
        drag_source_ = 0;
        EndDrag();
    });

    const CYarnstokApp* app = CYarnstokApp::Get();
    if (wxWindow* help = FindWindow(wxID_HELP))
        help->Enable(app != nullptr && !app->IsHelpPlaceholder());
    return true;
}

int32_t CImportSelLineDlg::ListAt(const wxPoint& screen) const {
    for (int i = 0; i < 2; ++i)
        if (lists_[i]->GetScreenRect().Contains(screen))
            return i == 0 ? CImportSelection::kAvailable : CImportSelection::kChosen;
    return 0;
}

// Must run before the model is changed: ShowLists redraws both controls from the model, so a
// selection not read first would be lost.
void CImportSelLineDlg::ReadSelection() {
    for (auto id : {CImportSelection::kAvailable, CImportSelection::kChosen})
        ListOf(id)->ReadModel(selection_.List(id));
}

void CImportSelLineDlg::ShowLists() {
    // Redrawing can raise selection events. The flag keeps OnItemChanged quiet meanwhile, and the
    // one EnableButtons call at the end covers both lists.
    showing_ = true;
    for (auto id : {CImportSelection::kAvailable, CImportSelection::kChosen}) {
        const CSelectionList& l = selection_.List(id);
        CSelLineList* list = ListOf(id);
        list->Freeze();
        list->ShowModel();
        // The arrow shows the order just made: the model already flipped
        // the direction for the next click.
        if (l.sort_column >= 0)
            MarkSortColumn(*list, l.sort_column, !l.ascending);
        list->Thaw();
    }
    showing_ = false;
    EnableButtons();
}

void CImportSelLineDlg::EnableButtons() {
    FindControl(this, kAddButton)->Enable(lists_[0]->GetSelectedItemCount() > 0);
    FindControl(this, kDeleteButton)->Enable(lists_[1]->GetSelectedItemCount() > 0);
}

void CImportSelLineDlg::OnAdd(wxCommandEvent&) {
    wxBusyCursor wait;
    ReadSelection();
    // When Add returns false the lists are left as they stand.
    if (selection_.Add())
        ShowLists();
}

void CImportSelLineDlg::OnDelete(wxCommandEvent&) {
    wxBusyCursor wait;
    ReadSelection();
    selection_.Delete();
    ShowLists();
}

void CImportSelLineDlg::OnOk(wxCommandEvent&) {
    ReadSelection();
    // The dialog closes only if the model accepts the choice; otherwise it stays open with the
    // lists unchanged.
    if (selection_.Ok())
        EndModal(wxID_OK);
}

void CImportSelLineDlg::OnHelp(wxCommandEvent&) {
    if (CYarnstokApp* app = CYarnstokApp::Get())
        app->WinHelp(kHelpContext, kv::ui::HELP_CONTEXT);
}

void CImportSelLineDlg::OnDoubleClick(wxMouseEvent&) {
    // OnAdd and OnDelete ignore their event, so an empty one will do. ListAt needs screen
    // coordinates, hence the global mouse position.
    wxCommandEvent none;
    switch (ListAt(wxGetMousePosition())) {
    case CImportSelection::kAvailable:
        OnAdd(none);
        break;
    case CImportSelection::kChosen:
        OnDelete(none);
        break;
    default:
        break;
    }
}

void CImportSelLineDlg::OnBeginDrag(wxCommandEvent&) {
    // Both the left press and the list's own drag event lead here, so a second start during a drag
    // is ignored.
    if (drag_)
        return;
    drag_source_ = ListAt(wxGetMousePosition());
    if (drag_source_ == 0)
        return;
    CDlgListCtrl* list = ListOf(CImportSelection::ListId(drag_source_));
    const long first = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (first < 0) {
        drag_source_ = 0;
        return;
    }
    // The image shows the first selected row, even when several are selected.
    drag_ = std::make_unique<wxGenericDragImage>(*list, first);
    // BeginDrag captures the mouse for the dialog, so motion and button release arrive here even
    // over the lists. The last argument lets the image move across the full screen, outside the
    // dialog.
    if (!drag_->BeginDrag(wxPoint(0, -4), this, true)) {
        drag_.reset();
        drag_source_ = 0;
        return;
    }
    // Move takes coordinates relative to the window given to BeginDrag, which is this dialog.
    drag_->Move(ScreenToClient(wxGetMousePosition()));
    drag_->Show();
}

void CImportSelLineDlg::OnMotion(wxMouseEvent& e) {
    e.Skip();
    if (!drag_)
        return;
    const wxPoint at = wxGetMousePosition();
    // Either list gives the accepting cursor, the source list included.
    SetCursor(DragCursor(ListAt(at) != 0));
    drag_->Move(ScreenToClient(at));
}

// Takes down the image, capture and cursor, and does nothing when no drag is running. It leaves
// drag_source_ alone, so each caller clears that itself.
void CImportSelLineDlg::EndDrag() {
    if (!drag_)
        return;
    drag_->Hide();
    drag_->EndDrag(); // releases the capture
    drag_.reset();
    SetCursor(wxNullCursor);
}

void CImportSelLineDlg::OnLeftUp(wxMouseEvent& e) {
    e.Skip();
    if (!drag_)
        return;
    // The drag is closed first, so that the image is gone and the mouse free before the lists are
    // redrawn.
    EndDrag();
    const int32_t target = ListAt(wxGetMousePosition());
    const int32_t source = drag_source_;
    drag_source_ = 0;
    // From the available list (1), a release over the chosen list (2) calls Drop(1, 2); a release
    // over list 1 or outside both (0) changes nothing.
    if (target != source && target != 0) {
        ReadSelection();
        selection_.Drop(source, target);
        ShowLists();
    }
}

void CImportSelLineDlg::OnCharHook(wxKeyEvent& e) {
    if (e.GetKeyCode() == WXK_ESCAPE && drag_) {
        // Escape ends the drag without a drop; the dialog stays open.
        drag_source_ = 0;
        EndDrag();
        // Returning without Skip keeps the key from reaching the dialog, where Escape would cancel
        // it.
        return;
    }
    e.Skip();
}

void CImportSelLineDlg::OnColumnClick(wxListEvent& e) {
    const auto id =
        e.GetEventObject() == lists_[0] ? CImportSelection::kAvailable : CImportSelection::kChosen;
    // Read first, so that the selection is in the model when the rows change places.
    ReadSelection();
    selection_.SortBy(id, e.GetColumn());
    ShowLists();
}

void CImportSelLineDlg::OnItemChanged(wxListEvent& e) {
    e.Skip();
    if (!showing_)
        EnableButtons();
}

} // namespace yarnstok
