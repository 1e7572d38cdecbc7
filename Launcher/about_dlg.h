// CAboutDlg: dialog 188, the about box: the product name in large bold
// type, the program name, the product version from the program's version
// record, the logo and a button that opens the maker's web site.
#pragma once

#include <wx/dialog.h>
#include <wx/xrc/xmlres.h>

#include <memory>
#include <string>

#include "Launcher/version_info.h"

class CAboutDlg : public wxDialog {
public:
    explicit CAboutDlg(wxWindow* parent,
                       const launcher::VersionRecord& version = launcher::LauncherVersionRecord());

    // Loads the template and sets the controls up; false without a template.
    bool Create();
    // Create, then the modal loop.
    int DoModal();

private:
    bool OnInitDialog();
    void OnWebSite();

    wxWindow* parent_;
    launcher::VersionRecord version_; // two views of static tables
    std::unique_ptr<wxXmlResource> template_;
};

// String 1's "%s" filled with version ("Version %s" gives "Version 1, 0").
std::string FormatVersionLine(const std::string& format, const std::string& version);
