/*
 * Turns numbered pictures of the current resources into wx bitmaps and icons, all read from the
 * module PictureModule picks. A missing picture comes back as an invalid object, which callers
 * test with IsOk.
 */
#include "Launcher/launcher_icons.h"

#include <wx/image.h>

#include "Launcher/launcher_resources.h"
#include "platform/ui/lang_template_wx.h"

wxBitmap LauncherPicture(uint32_t id, bool icon) {
    const auto& r = launcher::CLauncherResources::Get();
    wxImage image =
        kv::ui::LoadLangImage(icon ? kv::ui::ResourceType::kIcon : kv::ui::ResourceType::kBitmap,
                              id, r.language(), r.PictureModule());
    return image.IsOk() ? wxBitmap(image) : wxBitmap();
}

wxIcon LauncherIcon(uint32_t id, int size) {
    const auto& r = launcher::CLauncherResources::Get();
    wxImage image =
        kv::ui::LoadLangImage(kv::ui::ResourceType::kIcon, id, r.language(), r.PictureModule());
    if (!image.IsOk())
        return wxIcon();
    // Only a differing size is rescaled: a 32 x 32 image is used as it is for 32 and shrunk for
    // 16.
    if (image.GetWidth() != size || image.GetHeight() != size)
        image.Rescale(size, size, wxIMAGE_QUALITY_HIGH);
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(image));
    return icon;
}

wxIconBundle LauncherIcons(uint32_t id) {
    wxIconBundle icons;
    // A missing icon leaves the bundle empty.
    for (int size : {32, 16}) {
        wxIcon icon = LauncherIcon(id, size);
        if (icon.IsOk())
            icons.AddIcon(icon);
    }
    return icons;
}
