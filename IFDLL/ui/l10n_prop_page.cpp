/*
 * A wizard page that loads its panel while it is constructed and leaves the page order to its
 * sheet, which it asks for both neighbours.
 */
#include "IFDLL/ui/l10n_prop_page.h"

#include "IFDLL/lang_id.h"
#include "IFDLL/ui/l10n_dialog.h"
#include "IFDLL/ui/l10n_prop_sheet.h"

namespace yarnstok {

CL10NPropPage::CL10NPropPage(CL10NPropSheet* sheet, uint32_t template_id,
                             const CLangResources& module)
    : sheet_(sheet), template_id_(template_id) {
    resource_ = LoadLangTemplate(template_id, CLangId::Get(), module);
    // The wxWizardPage base is default-constructed; LoadPanel creates its window here, as a child
    // of sheet.
    if (!resource_ || !resource_->LoadPanel(this, sheet, TemplateName(template_id)))
        throw CResourceException("no page template " + std::to_string(template_id));
}

wxWizardPage* CL10NPropPage::GetPrev() const {
    return sheet_->Neighbour(this, -1);
}

wxWizardPage* CL10NPropPage::GetNext() const {
    return sheet_->Neighbour(this, +1);
}

} // namespace yarnstok
