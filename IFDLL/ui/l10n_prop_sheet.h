// CL10NPropSheet: a wizard over localised pages (CL10NPropPage), run like
// a wizard-mode property sheet: a page's OnSetActive may refuse it (the
// sheet then shows the next page in the direction of travel), Next asks
// OnKillActive and OnWizardNext, Back calls OnWizardBack, Finish
// OnWizardFinish, Help the page's OnHelp.
#pragma once

#include <wx/wizard.h>

#include <vector>

#include "IFDLL/ui/l10n_prop_page.h"

namespace yarnstok {

class CL10NPropSheet : public wxWizard {
public:
    explicit CL10NPropSheet(wxWindow* parent, const wxString& caption = wxString(),
                            bool has_help = false);

    void AddPage(CL10NPropPage* page);
    CL10NPropPage* Page(size_t i) const { return pages_[i]; }
    size_t PageCount() const { return pages_.size(); }
    // The page before (-1) or after (+1) page in the order added, or null.
    CL10NPropPage* Neighbour(const CL10NPropPage* page, int step) const;

    // Runs from the first page that accepts; true when finished.
    bool DoModal();
    // Ends the run as its Cancel button does.
    void PressCancel();

    bool ShowPage(wxWizardPage* page, bool goingForward = true) override;

private:
    void OnChanging(wxWizardEvent& e);
    void OnHelp(wxWizardEvent& e);
    std::vector<CL10NPropPage*> pages_;
};

} // namespace yarnstok
