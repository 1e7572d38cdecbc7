#pragma once

#include <string>

#include "tests/support/scoped_env.h"

namespace kv::test {

// An X server of this test's own (Xvfb, 1280x1024, 24 bits, no TCP), so that
// tests that move the pointer and press keys never meet another test's
// windows on a shared display. DISPLAY names it while the object lives (the
// earlier value comes back after); the server ends with the object.
class PrivateDisplay {
public:
    // end_with_last_client: the server ends itself when its last client goes
    // (for a display that one process holds until it exits).
    explicit PrivateDisplay(bool end_with_last_client = false);
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    // False when Xvfb could not be started; error() says why.
    bool ok() const { return !display_.empty(); }
    const std::string& display() const { return display_; }
    const std::string& error() const { return error_; }

private:
    int pid_ = -1;
    std::string display_;
    std::string error_;
    ScopedEnv env_;
};

} // namespace kv::test
