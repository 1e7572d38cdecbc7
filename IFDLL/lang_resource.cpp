/*
 * Compiles the library's string lists and dialogs into constant arrays and pairs each string list
 * with its language identifier. Library() gives callers one shared object over them.
 */
#include "IFDLL/lang_resource.h"

#include "IFDLL/lang_id.h"

namespace yarnstok {

namespace {

constexpr StringEntry kStrings1033[] = {
#include "IFDLL/res/strings_1033.inc"
};
constexpr StringEntry kStrings1028[] = {
#include "IFDLL/res/strings_1028.inc"
};
constexpr StringEntry kStrings2052[] = {
#include "IFDLL/res/strings_2052.inc"
};
constexpr StringEntry kStrings1042[] = {
#include "IFDLL/res/strings_1042.inc"
};

// Generated from res/dialog_<id>_<language>.xrc.
constexpr DialogResource kDialogs[] = {
#include "dialog_resources.inc"
};

constexpr StringTable kLibraryTables[] = {
    {kLangEnglishUS, kStrings1033},
    {kLangChineseTraditional, kStrings1028},
    {kLangChineseSimplified, kStrings2052},
    {kLangKorean, kStrings1042},
};

} // namespace

const CLangResources& CLangResources::Library() {
    // Built on the first call; C++ guarantees a single construction even when threads arrive
    // together.
    static const CLangResources library{kLibraryTables, kDialogs};
    return library;
}

} // namespace yarnstok
