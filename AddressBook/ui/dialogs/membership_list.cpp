/*
 * Connects an id/name list with the button that opens its picker, and puts the picked rows back
 * into it. The CIdNameList must be attached to its control before wiring, and it must outlive the
 * click handler, which keeps a reference to it.
 */
#include "AddressBook/ui/dialogs/membership_list.h"

#include <algorithm>

#include "AddressBook/ui/dialogs/quillmere_dialog.h"

void WireMembershipList(CQuillmereDialog& dialog, CIdNameList& names, bool any_choice, int button,
                        std::function<void()> pick) {
    wxListCtrl* list = names.List();
    if (!any_choice) {
        list->Disable();
        if (wxWindow* b = dialog.Control(button))
            b->Disable();
    }
    names.InitialSort();
    list->Bind(wxEVT_LIST_COL_CLICK,
               [&names](wxListEvent& e) { names.OnColumnClick(e.GetColumn()); });
    if (wxWindow* b = dialog.Control(button))
        b->Bind(wxEVT_BUTTON, [pick = std::move(pick)](wxCommandEvent&) { pick(); });
}

void TakePickedRows(CIdNameList& names, const std::vector<_IDMEMBER>& rows, size_t limit,
                    const std::function<void(uint16_t)>& take) {
    names.Clear();
    // Rows beyond the limit are neither shown nor passed to take.
    for (size_t i = 0; i < std::min(rows.size(), limit); ++i) {
        names.AddRow(rows[i]);
        take(rows[i].m_nId);
    }
    names.Resort();
}
