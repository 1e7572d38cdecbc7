#include "platform/ui/lang_template_wx.h"

#include <cstdio>
#include <string>
#include <vector>

#include <wx/imagpng.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/xml/xml.h>
#include <wx/xpmdecod.h>

namespace kv::ui {

wxString TemplateName(uint32_t id) {
    return wxString::Format("dialog_%u", unsigned(id));
}

wxString MenuName(uint32_t id) {
    return wxString::Format("menu_%u", unsigned(id));
}

namespace {

// An XRC resource over d's text, the document named name; null when there
// is no d or its text does not load.
std::unique_ptr<wxXmlResource> LoadXrc(const DialogResource* d, const wxString& name) {
    if (d == nullptr)
        return nullptr;
    wxLogNull quiet; // a broken template is reported by the caller's result
    wxMemoryInputStream in(d->xrc.data(), d->xrc.size());
    auto doc = std::make_unique<wxXmlDocument>();
    if (!doc->Load(in, "UTF-8") || !doc->IsOk())
        return nullptr;
    auto res = std::make_unique<wxXmlResource>(wxXRC_NO_SUBCLASSING);
    res->InitAllHandlers();
    if (!res->LoadDocument(doc.release(), name))
        return nullptr;
    return res;
}

// An XPM file's text: its string literals in order are the picture's lines,
// decoded as a compiled-in XPM is (wx's reader of XPM files copies with
// overlapping buffers).
wxImage XpmImage(std::string_view text) {
    std::vector<std::string> lines;
    for (size_t at = text.find('"'); at != std::string_view::npos;) {
        const size_t end = text.find('"', at + 1);
        if (end == std::string_view::npos)
            return wxImage();
        lines.emplace_back(text.substr(at + 1, end - at - 1));
        at = text.find('"', end + 1);
    }
    if (lines.empty())
        return wxImage();
    std::vector<const char*> data;
    for (const std::string& l : lines)
        data.push_back(l.c_str());
    data.push_back(nullptr);
    // The header's counts must match the lines given: the decoder reads as
    // many lines as the header promises.
    long width = 0, height = 0, colours = 0, chars = 0;
    if (std::sscanf(data[0], "%ld %ld %ld %ld", &width, &height, &colours, &chars) != 4 ||
        width <= 0 || height <= 0 || colours <= 0 || chars <= 0 ||
        size_t(1 + colours + height) > lines.size() || width > 8192 || height > 8192 || chars > 4)
        return wxImage();
    for (long y = 0; y < height; ++y)
        if (lines[size_t(1 + colours + y)].size() < size_t(width * chars))
            return wxImage();
    wxLogNull quiet;
    return wxXPMDecoder().ReadData(data.data());
}

// The XRC resource holding menu id in language (with fallback), or null.
std::unique_ptr<wxXmlResource> LoadMenuXrc(uint32_t id, uint16_t language,
                                           const CLangResources& module) {
    const auto found = FindLangResource(module, ResourceType::kMenu, id, language);
    return found ? LoadXrc(module.FindMenu(id, *found), MenuName(id)) : nullptr;
}

} // namespace

std::unique_ptr<wxXmlResource> LoadLangTemplate(uint32_t id, uint16_t language,
                                                const CLangResources& module) {
    const auto found = FindLangResource(module, ResourceType::kDialog, id, language);
    return found ? LoadXrc(module.FindDialog(id, *found), TemplateName(id)) : nullptr;
}

std::unique_ptr<wxMenu> LoadLangMenu(uint32_t id, uint16_t language, const CLangResources& module) {
    std::unique_ptr<wxXmlResource> res = LoadMenuXrc(id, language, module);
    if (!res)
        return nullptr;
    wxLogNull quiet;
    return std::unique_ptr<wxMenu>(res->LoadMenu(MenuName(id)));
}

std::unique_ptr<wxMenuBar> LoadLangMenuBar(uint32_t id, uint16_t language,
                                           const CLangResources& module) {
    std::unique_ptr<wxXmlResource> res = LoadMenuXrc(id, language, module);
    if (!res)
        return nullptr;
    wxLogNull quiet;
    return std::unique_ptr<wxMenuBar>(res->LoadMenuBar(nullptr, MenuName(id)));
}

wxImage LoadLangImage(ResourceType type, uint32_t id, uint16_t language,
                      const CLangResources& module) {
    const auto found = FindLangResource(module, type, id, language);
    if (!found)
        return wxImage();
    const ImageResource* i = module.FindImage(type, id, *found);
    if (i == nullptr || i->data.empty())
        return wxImage();
    if (i->data.substr(0, 9) == "/* XPM */")
        return XpmImage(i->data);
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
        wxImage::AddHandler(new wxPNGHandler);
    wxLogNull quiet;
    wxMemoryInputStream in(i->data.data(), i->data.size());
    wxImage image;
    image.LoadFile(in, wxBITMAP_TYPE_ANY);
    return image;
}

wxWindow* FindControl(wxWindow* parent, int number) {
    if (parent == nullptr)
        return nullptr;
    if (wxWindow* w = parent->FindWindow(wxString::Format("IDC_%d", number)))
        return w;
    return parent->FindWindow(wxString::Format("%d", number));
}

} // namespace kv::ui
