// A language resource library for the loader's tests: one Korean string
// table, one dialog template and one picture, nothing else.
#include "platform/ui/lang_library.h"

namespace {

constexpr kv::ui::StringEntry kStrings[] = {{1, u"하나"}, {17, u"열일곱"}};
constexpr kv::ui::StringTable kTables[] = {{1042, kStrings}};
constexpr kv::ui::DialogResource kDialogs[] = {
    {7, 1042, "<resource><object class=\"wxDialog\" name=\"dialog_7\"/></resource>"}};
constexpr kv::ui::ImageResource kImages[] = {{kv::ui::ResourceType::kIcon, 9, 1042, "/* XPM */"}};
constexpr kv::ui::DialogResource kMenus[1] = {};

} // namespace

KV_LANG_MODULE(kTables, kDialogs, kImages, std::span<const kv::ui::DialogResource>(kMenus, 0));
