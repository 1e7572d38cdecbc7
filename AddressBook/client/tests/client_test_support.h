// The client tests' folder: its own home, documents folder, key store and
// prompt script (the library answers its prompts and dialogs from it), and
// the English strings of the editor.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "AddressBook/client/adr_input_output.h"
#include "tests/support/adr_string_source.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace client_test {

class ClientFolder {
public:
    // Points HOME, XDG_CONFIG_HOME, the key store and the prompt script at
    // folder (made with a Documents folder unless documents is false).
    ClientFolder(kv::test::ScopedEnv& env, const std::string& folder, bool documents = true);

    // New prompt script rules, in a file of their own: the prompt back ends
    // read a script once per path.
    void Script(const std::string& rules);
    std::string Log() const;
    // Lines of the log that begin with prefix.
    size_t Logged(const std::string& prefix) const;

    std::string Documents() const { return folder_ + "/Documents"; }
    std::u16string DefaultPath() const;

private:
    kv::test::ScopedEnv& env_;
    std::string folder_;
    int scripts_ = 0;
};

// A PC-fax book of entries 1, 2 and 4 and group 3 {1, 4}.
void FillPcFax(CAdrData& book);
// A printer book: fax 1 and 7, fax group 2 {1, 7}, e-mail 3, e-mail group 1
// {3}, server 4, subject and body.
void FillPrinter(CAdrData& book);
bool SamePrinterBook(const CAdrData& a, const CAdrData& b);

} // namespace client_test
