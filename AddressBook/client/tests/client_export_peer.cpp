// Export through the client, read back by Python's csv module: the PC-fax
// book gives its entries and no groups, the printer kinds their entries.
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "AddressBook/client/tests/client_test_support.h"
#include "AddressBook/model/utf16.h"
#include "tests/support/run_tool.h"

namespace {

using namespace client_test;

const char* kPython = "/usr/bin/python3";

// Stands in for the export window. The test sets answer and path before Export runs and reads
// offered_printer afterwards; a negative answer plays the user's Cancel.
class FixedExport : public CAdrIoDialogs {
public:
    bool ChooseExport(bool printer_book, int32_t& choice, std::u16string& chosen) override {
        offered_printer = printer_book;
        if (answer < 0)
            return false;
        choice = answer;
        chosen = path;
        return true;
    }
    int32_t answer = 0;
    std::u16string path;
    bool offered_printer = false;
};

// Runs the Python reader on path and parses its standard output as JSON. A failed run is recorded
// without ending the test, and the empty array then parsed in its place keeps parse from throwing
// on output that is not JSON.
nlohmann::json Rows(const std::string& path) {
    kv::test::ToolOptions o;
    // A PYTHONPATH of the caller could put another module ahead of the standard csv.
    o.unset_env = {"PYTHONPATH"};
    const kv::test::ToolResult r = kv::test::run_tool(
        {kPython, std::string(KV_SOURCE_DIR) + "/AddressBook/client/tests/python/read_export.py",
         path},
        o);
    EXPECT_TRUE(r.ok()) << r.err;
    return nlohmann::json::parse(r.ok() ? r.out : "[]");
}

TEST(ClientExport, PythonReadsTheEntriesOnly) {
    ASSERT_EQ(access(kPython, X_OK), 0) << "python3 (scripts/setup.sh installs it)";
    kv::test::TempDir dir("kvclient");
    kv::test::ScopedEnv env;
    ClientFolder folder(env, dir.path());
    CAdrInputOutput io;
    FixedExport dialogs;
    io.SetDialogs(&dialogs);
    CAdrData book;
    FillPcFax(book);
    FillPrinter(book);
    const struct {
        int32_t choice;
        nlohmann::json rows;
    } cases[] = {
        {CAdrIoDialogs::kExportPcFaxBook,
         {{"PC 1", "03-555-0001", "Kelo \xE6\xBC\xA2", ""},
          {"PC 2", "03-555-0002", "Kelo \xE6\xBC\xA2", ""},
          {"PC 4", "03-555-0004", "Kelo \xE6\xBC\xA2", ""}}},
        {CAdrIoDialogs::kExportFax, {{"1", "Office", "0123"}, {"7", "Seven", "0777"}}},
        {CAdrIoDialogs::kExportEmail, {{"3", "Mail", "three@example.org"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        const std::string path = dir.file("export" + std::to_string(c.choice) + ".csv");
        dialogs.answer = c.choice;
        dialogs.path = Utf8ToUtf16(path);
        // Choice 0 goes with the PC-fax book and the others with the printer book, so one test of
        // the choice gives both the flag passed and the flag the dialog must see.
        ASSERT_EQ(io.Export(book, c.choice != 0), adr_io::kOk);
        EXPECT_EQ(dialogs.offered_printer, c.choice != 0);
        EXPECT_EQ(Rows(path), c.rows);
    }
    dialogs.answer = -1;
    EXPECT_EQ(io.Export(book, true), adr_io::kCancelled);
    // The path is still the last case's writable file, so the failure comes from the choice.
    dialogs.answer = 5;
    EXPECT_EQ(io.Export(book, true), adr_io::kExportFailed);
    dialogs.answer = 0;
    dialogs.path = Utf8ToUtf16(dir.file("no/such/folder/x.csv"));
    EXPECT_EQ(io.Export(book, false), adr_io::kExportFailed);
    // No dialogs were set, so nobody can choose a file and the export ends as a Cancel does.
    CAdrInputOutput without_windows;
    EXPECT_EQ(without_windows.Export(book, false), adr_io::kCancelled);
}

} // namespace
