// A language library for the tests: the Launcher's texts marked as Korean,
// with the program's menu and pictures.
#include "platform/ui/lang_library.h"

namespace {

using kv::ui::DialogResource;
using kv::ui::ImageResource;
using kv::ui::StringEntry;
using kv::ui::StringTable;

constexpr StringEntry kStrings[] = {
    {1, u"버전 %s"},
    {3, u"런처"},
    {57344, u"켈로 베카르 Pelvorant M5570 QD"},
    {57348, u"주소록"},
    {57349, u"스캔"},
    {57357, u"[kor] Pelvorant M5570 QD"},
    // A translation that renames the key-store names and the switch: the
    // Launcher keeps its own.
    {57358, u"Software\\Translated\\Launcher"},
    {57362, u"시작"},
    {57364, u"/시"},
    {57365, u"[kor] 런처"},
    {57371, u"[kor] 프로그램을 시작할 수 없습니다."},
};
constexpr StringTable kTables[] = {{1042, kStrings}};
constexpr DialogResource kDialogs[] = {{0, 0, ""}};
constexpr DialogResource kMenus[] = {
#include "launcher_kor_menus.inc"
};
constexpr ImageResource kImages[] = {
#include "launcher_kor_images.inc"
};

} // namespace

KV_LANG_MODULE(kTables, std::span<const DialogResource>(kDialogs, 0), kImages, kMenus);
