// A caller's locale for one test: the libraries run in whatever locale the
// program that calls them chose, and what they write or read for other
// programs must not change with it.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <string>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace kv::test {

// Switches one locale category to `language` (as "de_DE") in UTF-8 for the
// object's lifetime: an installed locale, else one built by localedef into a
// private folder. active() is false when neither could be had; in_effect()
// asks the C library whether the locale's difference shows.
class ScopedLocale {
public:
    ScopedLocale(int category, const std::string& language, bool (*in_effect)());
    ~ScopedLocale();
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;
    bool active() const { return active_; }
    bool in_effect() const { return in_effect_(); }
    const std::string& name() const { return name_; }

private:
    int category_;
    std::string name_;
    bool (*in_effect_)();
    std::string old_;
    bool active_ = false;
    std::unique_ptr<TempDir> dir_;
    ScopedEnv env_;
};

// A comma as the decimal separator: printf's "%.2f" of 1.5 is "1,50".
class GermanNumbers : public ScopedLocale {
public:
    GermanNumbers();
};

// Turkish letters: tolower('I') is not 'i' and toupper('i') is not 'I', so
// glibc's strcasecmp("FILE", "file") is not 0 either (AddressSanitizer's own
// strcasecmp folds as ASCII, so the probe is tolower's).
class TurkishLetters : public ScopedLocale {
public:
    TurkishLetters();
};

} // namespace kv::test

// Skips the running test when the locale can be neither found nor made, and
// fails it when the locale is set but the C library does not follow it.
#define REQUIRE_LOCALE(scoped)                                                                     \
    do {                                                                                           \
        if (!(scoped).active())                                                                    \
            GTEST_SKIP() << "no " << (scoped).name()                                               \
                         << " locale installed, and localedef cannot make one";                    \
        ASSERT_TRUE((scoped).in_effect()) << (scoped).name() << " is set but not in effect";       \
    } while (false)
