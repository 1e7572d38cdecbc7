// A user of the editor in a test folder: its own home, documents folder,
// key store and prompt script (the prompts and file dialogs are answered
// from it and logged). The client's and the document's tests share it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/scoped_env.h"

namespace kv::test {

class UserFolder {
public:
    // Points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, the key store and the
    // prompt script at folder (made with a Documents folder unless
    // documents is false).
    UserFolder(kv::test::ScopedEnv& env, const std::string& folder, bool documents = true);

    // New prompt script rules, in a file of their own: the prompt back ends
    // read a script once per path.
    void Script(const std::string& rules);
    std::string Log() const;
    // Empties the log.
    void ClearLog() const;
    // Lines of the log that begin with prefix.
    size_t Logged(const std::string& prefix) const;
    // The message numbers of the prompts logged, in order (not the
    // windowless dialogs' lines nor the file dialogs').
    std::vector<uint32_t> Messages() const;

    std::string Folder() const { return folder_; }
    std::string Documents() const { return folder_ + "/Documents"; }

private:
    kv::test::ScopedEnv& env_;
    std::string folder_;
    int scripts_ = 0;
};

} // namespace kv::test
