// CAboutDlg: Help > About, dialog template 100: the device's product name
// large and bold, the program's title, its version and the maker's web
// address.
#pragma once

#include <wx/dialog.h>
#include <wx/xrc/xmlres.h>

#include <memory>
#include <string>

class CAboutDlg : public wxDialog {
public:
    explicit CAboutDlg(wxWindow* parent);
    ~CAboutDlg() override;
    // Loads the template and runs the dialog; -1 when it cannot be loaded.
    int DoModal();
    // Loads and fills the template without showing it; false when it cannot be loaded.
    bool Create();

    // The build's version ("1.0.0").
    static std::string Version();

private:
    void OnWeb(wxCommandEvent& event);
    wxWindow* m_pParent;
    std::unique_ptr<wxXmlResource> m_pResource;
};
