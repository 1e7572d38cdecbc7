#include "platform/ui/lang_template_wx.h"

#include <wx/mstream.h>
#include <wx/xml/xml.h>
#include <wx/xpmdecod.h>

namespace kv::ui {

namespace {

// An XRC resource over one XRC text; null when the text does not load.
std::unique_ptr<wxXmlResource> LoadXrc(std::string_view xrc, const wxString& name) {
    wxMemoryInputStream in(xrc.data(), xrc.size());
    auto doc = std::make_unique<wxXmlDocument>();
    if (!doc->Load(in, "UTF-8") || !doc->IsOk())
        return nullptr;
    auto res = std::make_unique<wxXmlResource>(wxXRC_NO_SUBCLASSING);
    res->InitAllHandlers();
    if (!res->LoadDocument(doc.release(), name))
        return nullptr;
    return res;
}

} // namespace

wxString TemplateName(uint32_t id) {
    return wxString::Format("dialog_%u", unsigned(id));
}

wxString MenuName(uint32_t id) {
    return wxString::Format("menu_%u", unsigned(id));
}

std::unique_ptr<wxXmlResource> LoadLangTemplate(uint32_t id, uint16_t language,
                                                const CLangResources& module) {
    const auto found = FindLangResource(module, ResourceType::kDialog, id, language);
    const DialogResource* d = found ? module.FindDialog(id, *found) : nullptr;
    return d ? LoadXrc(d->xrc, TemplateName(id)) : nullptr;
}

std::unique_ptr<wxMenu> LoadLangMenu(uint32_t id, uint16_t language, const CLangResources& module) {
    const auto found = FindLangResource(module, ResourceType::kMenu, id, language);
    const DialogResource* d = found ? module.FindMenu(id, *found) : nullptr;
    if (d == nullptr)
        return nullptr;
    const auto res = LoadXrc(d->xrc, MenuName(id));
    return std::unique_ptr<wxMenu>(res ? res->LoadMenu(MenuName(id)) : nullptr);
}

std::unique_ptr<wxMenuBar> LoadLangMenuBar(uint32_t id, uint16_t language,
                                           const CLangResources& module) {
    const auto found = FindLangResource(module, ResourceType::kMenu, id, language);
    const DialogResource* d = found ? module.FindMenu(id, *found) : nullptr;
    if (d == nullptr)
        return nullptr;
    const auto res = LoadXrc(d->xrc, MenuName(id));
    return std::unique_ptr<wxMenuBar>(res ? res->LoadMenuBar(nullptr, MenuName(id)) : nullptr);
}

wxImage LoadLangImage(ResourceType type, uint32_t id, uint16_t language,
                      const CLangResources& module) {
    const auto found = FindLangResource(module, type, id, language);
    const ImageResource* r = found ? module.FindImage(type, id, *found) : nullptr;
    if (r == nullptr || r->data.empty())
        return wxImage();
    wxMemoryInputStream in(r->data.data(), r->data.size());
    static constexpr char kXpm[] = "/* XPM */";
    if (r->data.substr(0, sizeof kXpm - 1) == kXpm) {
        wxXPMDecoder decoder;
        return decoder.ReadFile(in);
    }
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
        wxImage::AddHandler(new wxPNGHandler);
    wxImage image;
    image.LoadFile(in, wxBITMAP_TYPE_PNG);
    return image;
}

wxWindow* FindControl(wxWindow* parent, int number) {
    return parent ? parent->FindWindow(wxString::Format("IDC_%d", number)) : nullptr;
}

} // namespace kv::ui
