/*
 * Sets one locale category, building the locale with localedef when the system has none, and
 * restores the earlier setting on destruction. The two derived classes only supply the category,
 * the language and a probe of the C library.
 */
#include "tests/support/scoped_locale.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "tests/support/run_tool.h"

namespace kv::test {

ScopedLocale::ScopedLocale(int category, const std::string& language, bool (*in_effect)())
    : category_(category), name_(language + ".UTF-8"), in_effect_(in_effect) {
    // Copied into a string before any change, since a later setlocale call may overwrite the text
    // returned.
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
    ToolResult r = run_tool({"localedef", "-i", language, "-f", "UTF-8", dir_->file(name_)});
    if (!r.ok()) {
        return;
    }
    // glibc looks for locale folders under LOCPATH, so this must be set before setlocale can find
    // name_ there.
    env_.set("LOCPATH", dir_->path());
    active_ = std::setlocale(category_, name_.c_str()) != nullptr;
}

ScopedLocale::~ScopedLocale() {
    std::setlocale(category_, old_.c_str());
}

GermanNumbers::GermanNumbers()
    : ScopedLocale(LC_NUMERIC, "de_DE", [] {
          char text[16];
          std::snprintf(text, sizeof text, "%.2f", 1.5);
          return std::strcmp(text, "1,50") == 0;
      }) {}

TurkishLetters::TurkishLetters()
    : ScopedLocale(LC_CTYPE, "tr_TR", [] { return std::tolower('I') != 'i'; }) {}

} // namespace kv::test
