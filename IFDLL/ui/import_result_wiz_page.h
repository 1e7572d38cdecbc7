// CImportResultWizPage (page 109): the records that Finish will import. On
// each showing it opens the line-selection dialog (CSV) or reads the
// address book (WAB, MAPI) by itself; "Reselect records..." does it again.
#pragma once

#include <wx/listctrl.h>
#include <wx/timer.h>

#include <string>
#include <vector>

#include "IFDLL/ui/import_wiz_page.h"

namespace yarnstok {

class CImportResultWizPage : public CImportWizPage {
public:
    static constexpr int kTimerId = 1;
    explicit CImportResultWizPage(CImportWizard* wizard);
    bool OnInitDialog() override;
    bool OnSetActive() override;
    bool OnWizardFinish() override;

    void OnBnClickedBtMapi();
    void Refresh();
    wxListCtrl* list() const { return list_; }

private:
    void SortBy(int column);
    void OnColumnClick(wxListEvent& e);

    wxListCtrl* list_ = nullptr;
    wxTimer timer_;
    int32_t seen_target_ = -1;
    int32_t seen_source_ = -1;
    std::u16string seen_path_;
    int sort_column_ = -1;
    bool ascending_ = true;
};

} // namespace yarnstok
