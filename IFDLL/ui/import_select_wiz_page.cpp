/*
 * Turns the caller's target mask into one destination. The first OnSetActive saves the mask from
 * the wizard's target, because OnKillActive overwrites that field with the kind chosen. Later
 * visits use the saved mask to enable buttons and the wizard's target to restore the choice.
 */
#include "IFDLL/ui/import_select_wiz_page.h"

#include "IFDLL/import_rules.h"
#include "IFDLL/ui/l10n_dialog.h"

namespace yarnstok {

CImportSelectWizPage::CImportSelectWizPage(CImportWizard* wizard)
    : CImportWizPage(wizard, 105, 100002) {}

bool CImportSelectWizPage::OnInitDialog() {
    CImportWizPage::OnInitDialog();
    fax_ = Control<wxRadioButton>(this, 1042);
    mail_ = Control<wxRadioButton>(this, 1043);
    pcfax_ = Control<wxRadioButton>(this, 1044);
    // A template lacking any of the three buttons makes the initialisation fail.
    return fax_ && mail_ && pcfax_;
}

wxRadioButton* CImportSelectWizPage::button(int32_t kind) const {
    switch (kind) {
    case kTargetFax:
        return fax_;
    case kTargetEMail:
        return mail_;
    case kTargetMyFax:
        return pcfax_;
    default:
        return nullptr;
    }
}

bool CImportSelectWizPage::OnSetActive() {
    CImportWizard& w = wizard();
    // Zero means the mask has not been read yet. If it holds several kinds, fax is preselected
    // before PC fax, and PC fax before e-mail.
    if (mask_ == 0) {
        mask_ = w.target;
        if (mask_ & kTargetFax)
            fax_->SetValue(true);
        else if (mask_ & kTargetMyFax)
            pcfax_->SetValue(true);
        else if (mask_ & kTargetEMail)
            mail_->SetValue(true);
    } else if (wxRadioButton* b = button(w.target)) {
        b->SetValue(true);
    }
    if (mask_ == kTargetFaxOnly)
        return false;
    // With any other mask only the PC fax button can be clicked.
    const bool all = mask_ == 12 || mask_ == 14;
    fax_->Enable(all);
    mail_->Enable(all);
    pcfax_->Enable(true);
    return true;
}

bool CImportSelectWizPage::OnKillActive() {
    if (mask_ == kTargetFaxOnly)
        return true;
    CImportWizard& w = wizard();
    if (fax_->GetValue())
        w.target = kTargetFax;
    else if (mail_->GetValue())
        w.target = kTargetEMail;
    else if (pcfax_->GetValue())
        w.target = kTargetMyFax;
    return true;
}

} // namespace yarnstok
