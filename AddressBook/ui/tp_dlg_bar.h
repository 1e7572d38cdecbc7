// CTpDlgBar: the search bar, dialog template 128: the static "Search" and
// edit 1001, whose text filters the list. The edit keeps its left edge and
// height and stretches to the bar's right edge. The label and the edit grow
// to the display's font where the template's sizes are too small for it.
#pragma once

#include <wx/panel.h>
#include <wx/textctrl.h>

#include <memory>

class wxXmlResource;

class CTpDlgBar : public wxPanel {
public:
    CTpDlgBar();
    ~CTpDlgBar() override;
    // Loads the template as a child of parent; false when it cannot be loaded.
    bool Create(wxWindow* parent);
    wxTextCtrl* Edit() const { return m_pEdit; }

private:
    void FitToFont();
    void OnSize(wxSizeEvent& event);
    std::unique_ptr<wxXmlResource> m_pResource;
    wxTextCtrl* m_pEdit = nullptr;
};
