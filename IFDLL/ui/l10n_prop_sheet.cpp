/*
 * Runs a wizard whose page order is the vector filled by AddPage, not links stored in the pages.
 * The pages ask Neighbour for their previous and next page, and ShowPage uses it too, to step past
 * pages that refuse to become active. On a change OnChanging first asks the page being left, then
 * ShowPage asks the one arriving.
 */
#include "IFDLL/ui/l10n_prop_sheet.h"

#include <wx/sizer.h>

namespace yarnstok {

CL10NPropSheet::CL10NPropSheet(wxWindow* parent, const wxString& caption, bool has_help) {
    // The extra style must be set before Create, which makes the button row from it.
    if (has_help)
        SetExtraStyle(GetExtraStyle() | wxWIZARD_EX_HELPBUTTON);
    Create(parent, wxID_ANY, caption);
    // Before the wizard asks for the next page: the page being left decides
    // first, so that what it stores (the target, the path) counts.
    Bind(wxEVT_WIZARD_BEFORE_PAGE_CHANGED, &CL10NPropSheet::OnChanging, this);
    Bind(wxEVT_WIZARD_HELP, &CL10NPropSheet::OnHelp, this);
}

void CL10NPropSheet::AddPage(CL10NPropPage* page) {
    pages_.push_back(page);
    GetPageAreaSizer()->Add(page);
    page->OnInitDialog();
    // A template loads shown; only the current page may be.
    page->Hide();
}

CL10NPropPage* CL10NPropSheet::Neighbour(const CL10NPropPage* page, int step) const {
    for (size_t i = 0; i < pages_.size(); ++i)
        if (pages_[i] == page) {
            // Signed, so that step -1 from page 0 gives -1 and fails the test below instead of
            // wrapping round to a huge index.
            const ptrdiff_t j = ptrdiff_t(i) + step;
            return j >= 0 && size_t(j) < pages_.size() ? pages_[size_t(j)] : nullptr;
        }
    return nullptr;
}

bool CL10NPropSheet::ShowPage(wxWizardPage* page, bool goingForward) {
    if (page == nullptr) // Finish
        return wxWizard::ShowPage(page, goingForward);
    auto* p = static_cast<CL10NPropPage*>(page);
    // With pages A, B, C and B refusing, going forward from A asks B, then C; going back from C
    // asks B, then A.
    while (p != nullptr && !p->OnSetActive())
        p = Neighbour(p, goingForward ? +1 : -1);
    if (p == nullptr)
        return false;
    return wxWizard::ShowPage(p, goingForward);
}

bool CL10NPropSheet::DoModal() {
    if (pages_.empty())
        return false;
    return RunWizard(pages_.front());
}

void CL10NPropSheet::PressCancel() {
    CallAfter([this] {
        if (IsModal())
            EndModal(wxID_CANCEL);
    });
}

void CL10NPropSheet::OnChanging(wxWizardEvent& e) {
    auto* page = static_cast<CL10NPropPage*>(e.GetPage());
    if (page == nullptr)
        return;
    if (!e.GetDirection()) {
        page->OnWizardBack();
        return;
    }
    if (!page->OnKillActive()) {
        e.Veto();
        return;
    }
    const bool finishing = page->GetNext() == nullptr;
    if (!(finishing ? page->OnWizardFinish() : page->OnWizardNext()))
        e.Veto();
}

void CL10NPropSheet::OnHelp(wxWizardEvent& e) {
    if (auto* page = static_cast<CL10NPropPage*>(e.GetPage()))
        page->OnHelp();
}

} // namespace yarnstok
