// A caller's locale for one test: the libraries run in whatever locale the
// program that calls them chose, and what they write or read for other
// programs must not change with it.
#pragma once

#include <clocale>
#include <memory>
#include <string>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace kv::test {

// Switches one locale category to `language` (as "de_DE") in UTF-8 for the
// object's lifetime: an installed locale, else one built by localedef into a
// private folder. active() is false when neither could be had.
class ScopedLocale {
public:
    ScopedLocale(int category, const std::string& language);
    ~ScopedLocale();
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;
    bool active() const { return active_; }

private:
    int category_;
    std::string old_;
    bool active_ = false;
    std::unique_ptr<TempDir> dir_;
    ScopedEnv env_;
};

// A comma as the decimal separator: printf's "%.2f" of 1.5 is "1,50".
class GermanNumbers : public ScopedLocale {
public:
    GermanNumbers() : ScopedLocale(LC_NUMERIC, "de_DE") {}
};

// Turkish letters: tolower('I') is not 'i' and toupper('i') is not 'I', so
// glibc's strcasecmp("FILE", "file") is not 0 either (AddressSanitizer's own
// strcasecmp folds as ASCII, so a test probes tolower instead).
class TurkishLetters : public ScopedLocale {
public:
    TurkishLetters() : ScopedLocale(LC_CTYPE, "tr_TR") {}
};

} // namespace kv::test
