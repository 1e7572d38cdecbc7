/*
 * Shows the address-book pick as a modal list dialog and installs it as the GUI back end for a
 * scope. Pick returns positions in entries, not the rows themselves. CScopedAddrPick keeps the
 * back end it replaced and puts it back on destruction, so nested scopes must end in reverse
 * order.
 */
#include "IFDLL/ui/addr_pick_dialog.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace yarnstok {

using namespace kv::addrbook;

int32_t CAddrPickBackend::Pick(const PickRequest& request, const std::vector<Row>& entries,
                               std::vector<size_t>& chosen) {
    // Cleared first, so a cancelled pick leaves no old choice behind.
    chosen.clear();
    wxDialog dialog(static_cast<wxWindow*>(request.owner), wxID_ANY,
                    wxString::FromUTF8(request.caption), wxDefaultPosition, wxSize(420, 360),
                    wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* list = new wxListBox(&dialog, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                               wxLB_EXTENDED);
    for (const Row& row : entries) {
        // An entry without a display name still gets an empty line: leaving it out would shift the
        // list indices against entries.
        const Prop* name = FindProp(row, PR_DISPLAY_NAME);
        list->Append(wxString::FromUTF8(name ? name->text : std::string()));
    }
    sizer->Add(new wxStaticText(&dialog, wxID_ANY, wxString::FromUTF8(request.well_title)), 0,
               wxALL, 6);
    sizer->Add(list, 1, wxEXPAND | wxLEFT | wxRIGHT, 6);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(&dialog, wxID_OK, wxString::FromUTF8(request.button)));
    buttons->Add(new wxButton(&dialog, wxID_CANCEL), 0, wxLEFT, 6);
    sizer->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 6);
    dialog.SetSizer(sizer);
    if (dialog.ShowModal() != wxID_OK)
        return MAPI_E_USER_CANCEL;
    wxArrayInt selections;
    // OK with nothing selected is a success with chosen empty.
    list->GetSelections(selections);
    for (int i : selections)
        chosen.push_back(size_t(i));
    return S_OK;
}

CScopedAddrPick::CScopedAddrPick()
    : previous_(SetGuiPickBackend(std::make_unique<CAddrPickBackend>())) {}

CScopedAddrPick::~CScopedAddrPick() {
    SetGuiPickBackend(std::move(previous_));
}

} // namespace yarnstok
