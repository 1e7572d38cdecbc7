// CImportSelectWizPage (page 105): the destination list (fax, e-mail, PC
// fax) within the caller's target mask; never shown for mask 1.
#pragma once

#include <wx/radiobut.h>

#include "IFDLL/ui/import_wiz_page.h"

namespace yarnstok {

class CImportSelectWizPage : public CImportWizPage {
public:
    explicit CImportSelectWizPage(CImportWizard* wizard);
    bool OnInitDialog() override;
    bool OnSetActive() override;
    bool OnKillActive() override;

    wxRadioButton* button(int32_t kind) const;

private:
    int32_t mask_ = 0; // the mask found on the first activation
    wxRadioButton* fax_ = nullptr;
    wxRadioButton* mail_ = nullptr;
    wxRadioButton* pcfax_ = nullptr;
};

} // namespace yarnstok
