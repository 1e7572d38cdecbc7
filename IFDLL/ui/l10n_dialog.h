// The library's dialog bases. Templates are XRC texts built into the
// library (res/dialog_<id>_<language>.xrc) and found in the thread's
// language with the fallback of FindLangResource; controls are named
// "IDC_<number>" after the numbers of the system's resources.
//
//   CL10NDialog     a modal dialog from template <id>; DoModal gives -1 when
//                   no language has the template.
//   LoadLangPanel   the same lookup for a panel (wizard pages).
#pragma once

#include <wx/dialog.h>
#include <wx/xrc/xmlres.h>

#include <memory>

#include "IFDLL/lang_resource.h"
#include "platform/ui/lang_template_wx.h"

namespace yarnstok {

// Templates and their controls by number: platform/ui's loader.
using kv::ui::Control;
using kv::ui::FindControl;
using kv::ui::LoadLangTemplate;
using kv::ui::TemplateName;

class CL10NDialog : public wxDialog {
public:
    explicit CL10NDialog(uint32_t template_id, wxWindow* parent = nullptr,
                         const CLangResources& module = CLangResources::Library());

    // Loads the template in the thread's language, runs OnInitDialog and
    // the modal loop. Returns the button's id (wxID_OK, wxID_CANCEL), or -1
    // when the template cannot be loaded.
    int DoModal();

protected:
    // Called once the template's controls exist; false ends with -1.
    virtual bool OnInitDialog() { return true; }
    // The template's resource: placeholders ("unknown" objects) get their
    // controls through it.
    wxXmlResource* resource() { return resource_.get(); }
    uint32_t template_id() const { return template_id_; }

private:
    bool Load();
    uint32_t template_id_;
    wxWindow* parent_;
    const CLangResources& module_;
    std::unique_ptr<wxXmlResource> resource_;
};

} // namespace yarnstok
