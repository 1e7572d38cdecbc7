// The client tests' folder (the library answers its prompts and dialogs
// from its script), and sample books.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "AddressBook/client/adr_input_output.h"
#include "tests/support/adr_string_source.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_folder.h"

namespace client_test {

// The client tests' user folder, with the default PC-fax book's path.
class ClientFolder : public kv::test::UserFolder {
public:
    using UserFolder::UserFolder;
    std::u16string DefaultPath() const;
};

// A PC-fax book of entries 1, 2 and 4 and group 3 {1, 4}.
void FillPcFax(CAdrData& book);
// A printer book: fax 1 and 7, fax group 2 {1, 7}, e-mail 3, e-mail group 1
// {3}, server 4, subject and body.
void FillPrinter(CAdrData& book);
bool SamePrinterBook(const CAdrData& a, const CAdrData& b);

} // namespace client_test
