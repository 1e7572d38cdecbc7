// A language library for the loader's tests: two strings, a dialog, a
// bitmap and a cursor in Korean, one string in English.
#include "platform/ui/lang_library.h"

namespace {

using kv::ui::DialogResource;
using kv::ui::ImageResource;
using kv::ui::StringEntry;
using kv::ui::StringTable;

constexpr StringEntry kKorean[] = {{100, u"하나"}, {117, u"둘"}};
constexpr StringEntry kEnglish[] = {{100, u"one"}};
constexpr StringTable kTables[] = {{1042, kKorean}, {1033, kEnglish}};
constexpr DialogResource kDialogs[] = {
    {7, 1042, "<resource><object class=\"wxDialog\" name=\"dialog_7\"/></resource>"}};
constexpr char kRedPixel[] = "/* XPM */\n\"1 1 1 1\",\n\"a c #FF0000\",\n\"a\"\n";
constexpr ImageResource kImages[] = {{kv::ui::ResourceType::kBitmap, 9, 1042, kRedPixel},
                                     {kv::ui::ResourceType::kCursor, 9, 1042, kRedPixel}};

} // namespace

KV_LANG_MODULE(kTables, kDialogs, kImages, std::span<const DialogResource>());
