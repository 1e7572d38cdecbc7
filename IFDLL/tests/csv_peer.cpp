// CSV files against outside readers and writers: Python's csv module reads
// what we write and writes what we read; iconv decodes a CP1252 export.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "IFDLL/abif_records.h"
#include "IFDLL/csv_export.h"
#include "IFDLL/csv_file.h"
#include "IFDLL/csv_import.h"
#include "IFDLL/utf16.h"
#include "tests/support/csv_lines_book.h"
#include "tests/support/files.h"
#include "tests/support/run_tool.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace yarnstok;

const char* kPython = "/usr/bin/python3";

class CsvPeer : public ::testing::Test {
protected:
    // A skip in SetUp keeps the test body from running, so without Python the iconv test is
    // skipped too.
    void SetUp() override {
        if (access(kPython, X_OK) != 0)
            GTEST_SKIP() << "python3 not installed";
        env_.set("KV_REGISTRY_DIR", dir_.path());
    }
    // Has to run before the export or import under test, which is meant to find the setting in the
    // folder that SetUp named. The page name goes into the file unescaped.
    void UseCodePage(const std::string& page) {
        kv::test::write_text(dir_.file("user.reg"),
                             "Windows Registry Editor Version 5.00\r\n\r\n"
                             "[HKEY_CURRENT_USER\\Software\\Kelo Vekar\\Yarnstok]\r\n"
                             "\"CsvCodePage\"=\"" +
                                 page + "\"\r\n");
    }
    // Python puts what follows the script into sys.argv from index 1, so the first entry of args
    // is sys.argv[1].
    kv::test::ToolResult Python(const std::string& script, const std::vector<std::string>& args) {
        std::vector<std::string> argv = {kPython, "-c", script};
        argv.insert(argv.end(), args.begin(), args.end());
        return kv::test::run_tool(argv);
    }
    kv::test::TempDir dir_;
    kv::test::ScopedEnv env_;
};

// Python prints every field of every row as repr(), one row a line.
const char* kPrintRows = R"(
import csv, sys
with open(sys.argv[1], newline='', encoding=sys.argv[2]) as f:
    for row in csv.reader(f):
        print(repr(row))
)";

// Builds the line that Python's print(repr(row)) gives for a list of strings. Rows passed in must
// hold no apostrophe, because Python may then choose double quotes around the text.
std::string Repr(const std::vector<std::u16string>& row) {
    std::string out = "[";
    for (size_t i = 0; i < row.size(); ++i) {
        out += i ? ", '" : "'";
        for (char c : Utf16ToUtf8(row[i])) {
            if (c == '\n')
                out += "\\n";
            else if (c == '\r')
                out += "\\r";
            else if (c == '\'' || c == '\\')
                out += std::string("\\") + c;
            else
                out += c;
        }
        out += "'";
    }
    return out + "]\n";
}

TEST_F(CsvPeer, PythonReadsWhatWeWrite) {
    const std::vector<std::vector<std::u16string>> rows = {
        {u"a,b", u"say \"hi\"", u"one\r\ntwo"},
        {u"plain", u"", u"caf\u00E9"},
    };
    const std::string path = dir_.file("ours.csv");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    {
        // The inner scope ends csv before the stream is closed. The test opened f and closes it
        // itself.
        CCSVFile csv;
        csv.AttachForWriting(f, path);
        for (const auto& r : rows)
            csv.WriteRecord(r);
    }
    // Closing flushes the buffered bytes, which Python would otherwise not find in the file.
    std::fclose(f);
    const auto r = Python(kPrintRows, {path, "utf-8"});
    ASSERT_TRUE(r.ok()) << r.err;
    // We write a line break inside a field as LF; Python keeps it as it is.
    std::string expected;
    // Copied by value because the loop edits the fields: "one\r\ntwo" becomes "one\ntwo", the form
    // in which the break was written.
    for (auto row : rows) {
        for (auto& field : row)
            for (size_t p; (p = field.find(u"\r\n")) != std::u16string::npos;)
                field.replace(p, 2, 1, u'\n');
        expected += Repr(row);
    }
    EXPECT_EQ(r.out, expected);
}

TEST_F(CsvPeer, WeReadWhatPythonWrites) {
    const std::string path = dir_.file("python.csv");
    // The utf-8-sig encoding puts a byte order mark in front, so the first field also shows that
    // the mark is not taken as text.
    const auto w = Python(R"(
import csv, sys
with open(sys.argv[1], 'w', newline='', encoding='utf-8-sig') as f:
    w = csv.writer(f)
    w.writerow(['a,b', 'say "hi"', 'one\r\ntwo', ''])
    w.writerow(['x', '"q"'])
)",
                          {path});
    ASSERT_TRUE(w.ok()) << w.err;
    CCSVFile csv;
    ASSERT_EQ(csv.OpenForReading(path), 0u);
    EXPECT_EQ(csv.m_nEncoding, CCSVFile::kUtf8);
    std::vector<std::u16string> fields;
    // The result is 3 although four texts come back: the empty last field is in the vector but not
    // in this count. At the end of the file the result is -1.
    ASSERT_EQ(csv.ReadRecord(fields), 3);
    EXPECT_EQ(fields, (std::vector<std::u16string>{u"a,b", u"say \"hi\"", u"one\r\ntwo", u""}));
    ASSERT_EQ(csv.ReadRecord(fields), 2);
    EXPECT_EQ(fields, (std::vector<std::u16string>{u"x", u"\"q\""}));
    EXPECT_EQ(csv.ReadRecord(fields), -1);
}

TEST_F(CsvPeer, Cp1252ExportDecodesWithIconv) {
    if (!kv::test::have_tool("iconv"))
        GTEST_SKIP() << "iconv not installed";
    UseCodePage("CP1252");
    CAbifData data;
    CAbifMyFaxData m{};
    SetField(&m, fields::myfax::name, u"Ren\u00E9e, \u20AC");
    SetField(&m, fields::myfax::phone, u"123");
    // This character does not exist in CP1252 and is exported as a question mark, with no error
    // from ExportCsv.
    SetField(&m, fields::myfax::company, u"\u65E5");
    data.MyFax().Add(1, &m);
    const std::string path = dir_.file("cp1252.csv");
    ASSERT_EQ(ExportCsv(path, 1, data), 0u);
    const auto r = kv::test::run_tool({"iconv", "-f", "CP1252", "-t", "UTF-8", path});
    ASSERT_TRUE(r.ok()) << r.err;
    // The name is quoted for its comma, and the comma at the end belongs to the empty note. The
    // literal is split after \xA9 because the e that follows is a hex digit.
    EXPECT_EQ(r.out, "\"Ren\xC3\xA9"
                     "e, \xE2\x82\xAC\",123,?,\r\n");
}

TEST_F(CsvPeer, PythonCp1252FileImports) {
    UseCodePage("CP1252");
    const std::string path = dir_.file("py1252.csv");
    const auto w = Python(R"(
import csv, sys
with open(sys.argv[1], 'w', newline='', encoding='cp1252') as f:
    csv.writer(f).writerows([['Name', 'Phone', 'Company'],
                             ['Ren\u00e9e M\u00fcller', '03-1234', 'Soci\u00e9t\u00e9 \u20ac']])
)",
                          {path});
    ASSERT_TRUE(w.ok()) << w.err;
    CAbifData book;
    // The title line is dropped by the flag, which leaves one record from two rows.
    ASSERT_EQ(kv::test::ImportEveryCsvLine(path, 2, book, {0, 1, 2, -1, -1}, true), 0u);
    ASSERT_EQ(book.MyFax().GetCount(), 1);
    EXPECT_EQ(GetField(&book.MyFax().GetAt(0), fields::myfax::name), u"Ren\u00E9e M\u00FCller");
    EXPECT_EQ(GetField(&book.MyFax().GetAt(0), fields::myfax::company),
              u"Soci\u00E9t\u00E9 \u20AC");
}

} // namespace
