/*
 * Builds a modal dialog in two steps: the constructor only stores its arguments, and DoModal loads
 * the template, runs OnInitDialog and only then shows the window.
 */
#include "IFDLL/ui/l10n_dialog.h"

#include "IFDLL/lang_id.h"

namespace yarnstok {

CL10NDialog::CL10NDialog(uint32_t template_id, wxWindow* parent, const CLangResources& module)
    : template_id_(template_id), parent_(parent), module_(module) {}

bool CL10NDialog::Load() {
    resource_ = LoadLangTemplate(template_id_, CLangId::Get(), module_);
    return resource_ && resource_->LoadDialog(this, parent_, TemplateName(template_id_));
}

int CL10NDialog::DoModal() {
    if (!Load() || !OnInitDialog())
        return -1;
    return ShowModal();
}

} // namespace yarnstok
