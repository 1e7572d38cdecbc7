#pragma once

#include <memory>
#include <string>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace kv::test {

// Switches LC_NUMERIC to a German locale (a comma as the decimal separator)
// for the object's lifetime: an installed one, else one built by localedef
// into a private folder. active() is false when neither could be had.
class GermanNumbers {
public:
    GermanNumbers();
    ~GermanNumbers();
    GermanNumbers(const GermanNumbers&) = delete;
    GermanNumbers& operator=(const GermanNumbers&) = delete;
    bool active() const { return active_; }

private:
    std::string old_;
    bool active_ = false;
    std::unique_ptr<TempDir> dir_;
    ScopedEnv env_;
};

} // namespace kv::test
