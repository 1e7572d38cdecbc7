/*
 * Swaps the LC_NUMERIC category in the constructor and puts the saved name back in the destructor.
 */
#include "tests/support/german_numbers.h"

#include <clocale>

#include "tests/support/run_tool.h"

namespace kv::test {

GermanNumbers::GermanNumbers() {
    // Copied at once, because a later setlocale call may overwrite the string it returned.
    old_ = std::setlocale(LC_NUMERIC, nullptr);
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
        if (std::setlocale(LC_NUMERIC, name)) {
            active_ = true;
            return;
        }
    }
    if (!have_tool("localedef")) {
        return;
    }
    dir_ = std::make_unique<TempDir>("kvlocale");
    ToolResult r = run_tool({"localedef", "-i", "de_DE", "-f", "UTF-8", dir_->file("de_DE.UTF-8")});
    if (!r.ok()) {
        return;
    }
    // Must come before setlocale, which looks for the built locale there.
    env_.set("LOCPATH", dir_->path());
    active_ = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}

GermanNumbers::~GermanNumbers() {
    std::setlocale(LC_NUMERIC, old_.c_str());
}

} // namespace kv::test
