// A language resource library of the editor: the string table, templates,
// menus and pictures of one language, as data only. The build names the
// language (QUILLMERE_RES_LANGUAGE) and the folder of its tables.
#include "platform/ui/lang_library.h"

namespace {

namespace ui = kv::ui;

constexpr ui::StringEntry kStrings[] = {
#include QUILLMERE_RES_STRINGS
};
constexpr ui::StringTable kTables[] = {{QUILLMERE_RES_LANGUAGE, kStrings}};
constexpr ui::DialogResource kDialogs[] = {
#include QUILLMERE_RES_DIALOGS
};
constexpr ui::DialogResource kMenus[] = {
#include QUILLMERE_RES_MENUS
};
constexpr ui::ImageResource kImages[] = {
#include QUILLMERE_RES_IMAGES
};

} // namespace

KV_LANG_MODULE(kTables, kDialogs, kImages, kMenus);
