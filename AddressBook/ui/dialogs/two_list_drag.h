// Dragging rows between the two lists of a dialog (the picker, Customize
// View): the list under the pointer starts it with its first selected row
// as the image, shown on the screen with the mouse captured and the hot
// spot (0, -4); the cursor is 105 over either list and 106 elsewhere; a
// drop over the other list is a move, anywhere else nothing; Escape ends it.
#pragma once

#include <wx/dcmemory.h>
#include <wx/generic/dragimgg.h>
#include <wx/listctrl.h>

#include <functional>
#include <memory>

class CTwoListDrag {
public:
    CTwoListDrag() = default;
    ~CTwoListDrag();
    CTwoListDrag(const CTwoListDrag&) = delete;
    CTwoListDrag& operator=(const CTwoListDrag&) = delete;

    // The dialog and its lists 1 and 2. The dialog's mouse and Escape then
    // run the drag; move is called with the list rows leave: the source of
    // a drop onto the other list, or the list of a double click.
    void Attach(wxWindow* dialog, wxListCtrl* first, wxListCtrl* second,
                std::function<void(int from)> move);
    // 1 or 2 for the list whose window holds the screen point, 0 for neither.
    int ListAt(const wxPoint& screen) const;
    // Starts a drag at the pointer; false when none starts.
    bool Begin();
    void Move();
    // Ends the drag at the pointer: {source, target} lists of a move onto
    // the other list, else {0, 0}.
    std::pair<int, int> Drop();
    // Ends the drag without a move.
    void Cancel();
    bool Dragging() const { return m_pImage != nullptr; }

private:
    wxWindow* m_pDialog = nullptr;
    wxListCtrl* m_pLists[2] = {nullptr, nullptr};
    int m_nSource = 0;
    std::unique_ptr<wxGenericDragImage> m_pImage;
    std::function<void(int from)> m_Move;
};

// Calls `changed` whenever a row of either list is selected or deselected,
// after the list's own handling: the two-list dialogs enable their move
// buttons from it.
void BindSelectionChanged(wxListCtrl* first, wxListCtrl* second, std::function<void()> changed);
