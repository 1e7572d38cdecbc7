// The library's localised resources and their lookup by language: the
// resource tables and FindLangResource's fallback are platform/ui's, shared
// with the programs; this adds the library's own built-in tables.
#pragma once

#include "platform/ui/lang_resources.h"

namespace yarnstok {

using kv::ui::DialogResource;
using kv::ui::FindLangResource;
using kv::ui::ResourceType;
using kv::ui::StringEntry;
using kv::ui::StringTable;
using kv::ui::SystemLanguageFromEnv;

// One module's resources (the library's own, or a test's).
class CLangResources : public kv::ui::CLangResources {
public:
    using kv::ui::CLangResources::CLangResources;
    // The library's built-in tables: 1033, 1028, 2052 and 1042.
    static const CLangResources& Library();
};

} // namespace yarnstok
