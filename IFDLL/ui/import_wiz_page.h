// What the four import pages share: the first-line flag on Next and Back,
// the bold heading, and Help with the page's context.
#pragma once

#include "IFDLL/ui/import_wizard.h"
#include "IFDLL/ui/l10n_prop_page.h"
#include "IFDLL/yarnstok_app.h"
#include "platform/ui/help.h"

namespace yarnstok {

class CImportWizPage : public CL10NPropPage {
public:
    CImportWizPage(CImportWizard* wizard, uint32_t template_id, uint32_t help_context)
        : CL10NPropPage(wizard, template_id), help_context_(help_context) {}

    bool OnInitDialog() override {
        SetHeadingFont(this, wizard());
        return true;
    }
    bool OnWizardNext() override {
        wizard().first_line = 1;
        return true;
    }
    void OnWizardBack() override { wizard().first_line = 0; }
    void OnHelp() override {
        if (CYarnstokApp* app = CYarnstokApp::Get())
            app->WinHelp(help_context_, kv::ui::HELP_CONTEXT);
    }

protected:
    CImportWizard& wizard() const { return WizardOf(this); }

private:
    uint32_t help_context_;
};

} // namespace yarnstok
