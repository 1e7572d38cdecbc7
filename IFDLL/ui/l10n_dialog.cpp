#include "IFDLL/ui/l10n_dialog.h"

#include <wx/mstream.h>
#include <wx/xml/xml.h>

#include "IFDLL/lang_id.h"

namespace yarnstok {

wxString TemplateName(uint32_t id) {
    return wxString::Format("dialog_%u", unsigned(id));
}

std::unique_ptr<wxXmlResource> LoadLangTemplate(uint32_t id, uint16_t language,
                                                const CLangResources& module) {
    const auto found = FindLangResource(module, ResourceType::kDialog, id, language);
    if (!found)
        return nullptr;
    const DialogResource* d = module.FindDialog(id, *found);
    if (d == nullptr)
        return nullptr;
    wxMemoryInputStream in(d->xrc.data(), d->xrc.size());
    auto doc = std::make_unique<wxXmlDocument>();
    if (!doc->Load(in, "UTF-8") || !doc->IsOk())
        return nullptr;
    auto res = std::make_unique<wxXmlResource>(wxXRC_NO_SUBCLASSING);
    res->InitAllHandlers();
    if (!res->LoadDocument(doc.release(), TemplateName(id)))
        return nullptr;
    return res;
}

wxWindow* FindControl(wxWindow* parent, int number) {
    return parent->FindWindow(wxString::Format("IDC_%d", number));
}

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
