// Resources of a CLangResources module as wxWidgets objects (library
// kv_ui_lang_wx): dialog templates and menus from their XRC texts, bitmaps,
// icons and cursors from their image bytes. Lookups follow
// FindLangResource's language fallback.
#pragma once

#include <wx/image.h>
#include <wx/menu.h>
#include <wx/window.h>
#include <wx/xrc/xmlres.h>

#include <memory>

#include "platform/ui/lang_resources.h"

namespace kv::ui {

// The name of the top object of template id ("dialog_<id>") and of menu
// id ("menu_<id>").
wxString TemplateName(uint32_t id);
wxString MenuName(uint32_t id);

// The XRC resource holding template id in language (with fallback), or
// null. Its top object is named TemplateName(id).
std::unique_ptr<wxXmlResource> LoadLangTemplate(uint32_t id, uint16_t language,
                                                const CLangResources& module);
// Menu id, a fresh wxMenu the caller owns; null when the module lacks it.
std::unique_ptr<wxMenu> LoadLangMenu(uint32_t id, uint16_t language, const CLangResources& module);
// Menu id as a menu bar (its top object of class wxMenuBar), fresh; null
// when the module lacks it.
std::unique_ptr<wxMenuBar> LoadLangMenuBar(uint32_t id, uint16_t language,
                                           const CLangResources& module);
// Bitmap, icon or cursor id as an image; an invalid image when the module lacks it
// or its bytes are no image.
wxImage LoadLangImage(ResourceType type, uint32_t id, uint16_t language,
                      const CLangResources& module);

// A control of a loaded template by its number: named "IDC_<number>" or
// named by the number itself.
wxWindow* FindControl(wxWindow* parent, int number);
template <class T> T* Control(wxWindow* parent, int number) {
    return dynamic_cast<T*>(FindControl(parent, number));
}

} // namespace kv::ui
