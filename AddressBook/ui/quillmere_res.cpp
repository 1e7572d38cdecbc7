/*
 * Turns resource numbers into wxWidgets objects. Each loader asks CQuillmereLanguage for the
 * module that holds the type and id, then loads from it with the current language, so a later call
 * follows a newly installed library. Pictures all come through Image, and bitmaps and icons go on
 * through Scaled.
 */
#include "AddressBook/ui/quillmere_res.h"

#include "AddressBook/ui/quillmere_lang.h"
#include "platform/ui/lang_template_wx.h"

namespace quillmere_res {

namespace {

namespace ui = kv::ui;

wxImage Image(ui::ResourceType type, uint32_t id) {
    return ui::LoadLangImage(type, id, CQuillmereLanguage::Language(),
                             CQuillmereLanguage::ModuleOf(type, id));
}

// A size of 0 keeps the picture's own size. A picture that did not load gives an invalid bitmap,
// which callers can test with IsOk.
wxBitmap Scaled(wxImage image, int size) {
    if (!image.IsOk())
        return wxBitmap();
    if (size > 0 && (image.GetWidth() != size || image.GetHeight() != size))
        image.Rescale(size, size, wxIMAGE_QUALITY_HIGH);
    return wxBitmap(image);
}

} // namespace

std::unique_ptr<wxMenu> Menu(uint32_t id) {
    return ui::LoadLangMenu(id, CQuillmereLanguage::Language(),
                            CQuillmereLanguage::ModuleOf(ui::ResourceType::kMenu, id));
}

std::unique_ptr<wxMenuBar> MenuBar(uint32_t id) {
    return ui::LoadLangMenuBar(id, CQuillmereLanguage::Language(),
                               CQuillmereLanguage::ModuleOf(ui::ResourceType::kMenu, id));
}

std::unique_ptr<wxXmlResource> Template(uint32_t id) {
    return ui::LoadLangTemplate(id, CQuillmereLanguage::Language(),
                                CQuillmereLanguage::ModuleOf(ui::ResourceType::kDialog, id));
}

wxBitmap Bitmap(uint32_t id, int size) {
    wxImage image = Image(ui::ResourceType::kBitmap, id);
    // Magenta is transparent in every bitmap.
    if (image.IsOk() && !image.HasMask())
        image.SetMaskColour(255, 0, 255);
    // Scaling comes after the mask is set, while the background still has exactly the mask's
    // colour; smoothing may blend edge pixels.
    return Scaled(image, size);
}

wxBitmap Icon(uint32_t id, int size) {
    return Scaled(Image(ui::ResourceType::kIcon, id), size);
}

wxIcon AppIcon(uint32_t id) {
    wxIcon icon;
    icon.CopyFromBitmap(Icon(id, 32));
    return icon;
}

wxCursor Cursor(uint32_t id) {
    wxImage image = Image(ui::ResourceType::kCursor, id);
    if (!image.IsOk())
        return wxCursor(wxCURSOR_ARROW);
    // wxCursor takes its hot spot from these image options, so they must be set before it is
    // built.
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, 1);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, 1);
    return wxCursor(image);
}

wxWindow* Control(wxWindow* parent, int number) {
    return ui::FindControl(parent, number);
}

} // namespace quillmere_res
