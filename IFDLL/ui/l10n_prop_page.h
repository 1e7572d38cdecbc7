// CL10NPropPage: a wizard page whose controls come from template <id> (an
// XRC panel "dialog_<id>") in the thread's language. The sheet calls the
// hooks below as a property sheet calls its pages; OnSetActive returning
// false refuses the page, and the sheet passes on in the direction of travel.
#pragma once

#include <wx/wizard.h>
#include <wx/xrc/xmlres.h>

#include <memory>
#include <stdexcept>

#include "IFDLL/lang_resource.h"

namespace yarnstok {

class CL10NPropSheet;

// A page template that no language has: thrown out of the page's set-up.
class CResourceException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CL10NPropPage : public wxWizardPage {
public:
    // Loads the template; throws CResourceException when it is missing.
    CL10NPropPage(CL10NPropSheet* sheet, uint32_t template_id,
                  const CLangResources& module = CLangResources::Library());

    virtual bool OnInitDialog() { return true; }
    virtual bool OnSetActive() { return true; }
    virtual bool OnKillActive() { return true; }
    // false stays on the page.
    virtual bool OnWizardNext() { return true; }
    virtual void OnWizardBack() {}
    virtual bool OnWizardFinish() { return true; }
    virtual void OnHelp() {}

    wxWizardPage* GetPrev() const override;
    wxWizardPage* GetNext() const override;

    uint32_t template_id() const { return template_id_; }
    CL10NPropSheet* sheet() const { return sheet_; }

protected:
    wxXmlResource* resource() { return resource_.get(); }

private:
    CL10NPropSheet* sheet_;
    uint32_t template_id_;
    std::unique_ptr<wxXmlResource> resource_;
};

} // namespace yarnstok
