// CImportFileTypeWizPage (page 104): the source (CSV file, WAB file, MAPI)
// and the file to import.
#pragma once

#include <wx/checkbox.h>
#include <wx/listbox.h>

#include "IFDLL/ui/e_drop_edit.h"
#include "IFDLL/ui/import_wiz_page.h"

namespace yarnstok {

class CImportFileTypeWizPage : public CImportWizPage {
public:
    explicit CImportFileTypeWizPage(CImportWizard* wizard);

    bool OnInitDialog() override;
    bool OnSetActive() override;
    bool OnKillActive() override;

    wxListBox* sources() const { return sources_; }
    EDropEdit* edit() const { return edit_; }
    wxCheckBox* default_wab() const { return default_wab_; }

private:
    // Falls back to kind_ when no row is selected.
    int32_t SelectedKind() const;
    void EnableControls();
    void OnSourceChanged(wxCommandEvent&);
    void OnDefaultWab(wxCommandEvent&);
    void OnBrowse(wxCommandEvent&);

    // The three controls stay null until OnInitDialog; the page, as their parent window, destroys
    // them.
    wxListBox* sources_ = nullptr;
    wxCheckBox* default_wab_ = nullptr;
    EDropEdit* edit_ = nullptr;
    // The kind the path in the edit belongs to, by which OnSourceChanged tells a real change from
    // a repeated click.
    int32_t kind_ = 0;
    // Cleared by the first OnSetActive, which fills the source list.
    bool first_activation_ = true;
};

} // namespace yarnstok
