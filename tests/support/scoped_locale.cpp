#include "tests/support/scoped_locale.h"

#include "tests/support/run_tool.h"

namespace kv::test {

ScopedLocale::ScopedLocale(int category, const std::string& language) : category_(category) {
    old_ = std::setlocale(category_, nullptr);
    for (const std::string& name : {language + ".UTF-8", language + ".utf8"}) {
        if (std::setlocale(category_, name.c_str())) {
            active_ = true;
            return;
        }
    }
    if (!have_tool("localedef")) {
        return;
    }
    dir_ = std::make_unique<TempDir>("kvlocale");
    const std::string name = language + ".UTF-8";
    ToolResult r = run_tool({"localedef", "-i", language, "-f", "UTF-8", dir_->file(name)});
    if (!r.ok()) {
        return;
    }
    env_.set("LOCPATH", dir_->path());
    active_ = std::setlocale(category_, name.c_str()) != nullptr;
}

ScopedLocale::~ScopedLocale() {
    std::setlocale(category_, old_.c_str());
}

} // namespace kv::test
