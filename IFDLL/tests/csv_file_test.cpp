/*
 * Tests CCSVFile in both directions: bytes on disk to fields, and fields to bytes. The reading
 * cases are a table run through one parameterised test, which writes each text to a temporary file
 * and collects records until the end. The other tests cover refused encodings, quoting and the
 * code page setting. That setting comes from the registry, so tests that depend on it point
 * KV_REGISTRY_DIR at their own directory before opening a file.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IFDLL/csv_file.h"
#include "IFDLL/include/yarnstok.h"
#include "tests/support/files.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace yarnstok;
using Records = std::vector<std::vector<std::u16string>>;

// The returned count can be lower than the number of fields: "a,b," followed by a line end gives
// three fields but a count of 2, as the empty field after the last comma is not counted. Both are
// therefore checked.
struct ReadCase {
    const char* name;
    std::string bytes;
    Records records; // every record, fields as the array holds them
    std::vector<int32_t> counts;
};

class CsvRead : public ::testing::TestWithParam<ReadCase> {
protected:
    // With the registry in a fresh directory, a code page set on the machine cannot change the
    // results.
    void SetUp() override { env_.set("KV_REGISTRY_DIR", dir_.path()); }
    kv::test::TempDir dir_;
    kv::test::ScopedEnv env_;
};

TEST_P(CsvRead, Records) {
    const ReadCase& c = GetParam();
    const std::string path = dir_.file("in.csv");
    kv::test::write_text(path, c.bytes);
    CCSVFile file;
    ASSERT_EQ(file.OpenForReading(path), 0u);
    Records got;
    std::vector<int32_t> counts;
    std::vector<std::u16string> fields;
    // The end is -1 and not 0, because an empty line is a record with a count of 0 and reading
    // must go on after it. The same vector is reused, so ReadRecord has to clear what the record
    // before left in it.
    for (int32_t n; (n = file.ReadRecord(fields)) != -1;) {
        got.push_back(fields);
        counts.push_back(n);
    }
    EXPECT_EQ(got, c.records);
    EXPECT_EQ(counts, c.counts);
}

// Lines of exactly 128 and 256 bytes, used both at the end of a file without a line end and with
// LF as byte 129.
const std::string k128(128, 'x');
const std::string k256(256, 'y');

// Whichever line end stood inside the quotes, a field over two lines comes back with CR LF. A
// quote that is never closed loses its whole record, even the lines it ran over.
INSTANTIATE_TEST_SUITE_P(
    Cases, CsvRead,
    ::testing::Values(
        ReadCase{"TrailingComma", "a,b,\r\n", {{u"a", u"b", u""}}, {2}},
        ReadCase{"DoubledQuote", "\"x\"\"y\",z\n", {{u"x\"y", u"z"}}, {2}},
        ReadCase{"QuotedOverTwoLines", "\"one\ntwo\",3\r\n", {{u"one\r\ntwo", u"3"}}, {2}},
        ReadCase{"QuotedOverCrLfLines", "\"one\r\ntwo\",3\r\n", {{u"one\r\ntwo", u"3"}}, {2}},
        ReadCase{"QuoteInsideUnquoted", "ab\"c,d\n", {{u"ab\"c", u"d"}}, {2}},
        ReadCase{"TextAfterClosingQuote", "\"ab\"cd,\n", {{u"abcd", u""}}, {1}},
        ReadCase{"EmptyLineHasNoFields", "a\n\nb\n", {{u"a"}, {}, {u"b"}}, {1, 0, 1}},
        ReadCase{"LastLineWithoutEnd", "a,b\nc,d", {{u"a", u"b"}, {u"c", u"d"}}, {2, 2}},
        ReadCase{"LastLineOf128Bytes",
                 "a\n" + k128,
                 {{u"a"}, {std::u16string(k128.begin(), k128.end())}},
                 {1, 1}},
        ReadCase{"LastLineOf256Bytes", k256, {{std::u16string(k256.begin(), k256.end())}}, {1}},
        ReadCase{"LineOf128BytesThenLf",
                 k128 + "\n" + "z",
                 {{std::u16string(k128.begin(), k128.end())}, {u"z"}},
                 {1, 1}},
        ReadCase{"UnclosedQuoteDropsRecord", "a\n\"open,\nnever", {{u"a"}}, {1}},
        ReadCase{
            "Utf8MarkNotInFirstField", "\xEF\xBB\xBFn\xC3\xA4me,1\n", {{u"n\u00E4me", u"1"}}, {2}},
        ReadCase{"LeadingEmptyField", ",a\n", {{u"", u"a"}}, {2}},
        ReadCase{"EmptyFile", "", {}, {}}),
    [](const auto& info) { return info.param.name; });

TEST(CsvFile, Utf16MarksAreRefused) {
    kv::test::TempDir dir;
    // The third text contains zero bytes, so its length is given explicitly; otherwise the string
    // would end at the first of them.
    for (const std::string& head : {std::string("\xFF\xFE", 2), std::string("\xFE\xFF", 2),
                                    std::string("\xFF\xFEx\0y\0", 6)}) {
        kv::test::write_text(dir.file("u.csv"), head);
        CCSVFile file;
        EXPECT_EQ(file.OpenForReading(dir.file("u.csv")), ABIF_ERR_FAILED);
        std::u16string line;
        EXPECT_FALSE(file.ReadString(line)); // the encoding is 3 or 4: nothing is read
    }
    CCSVFile missing;
    EXPECT_EQ(missing.OpenForReading(dir.file("none.csv")), 2u);
}

TEST(CsvFile, NotSetEncodingReadsAndWritesNothing) {
    CCSVFile file;
    std::u16string line = u"kept";
    EXPECT_FALSE(file.ReadString(line));
    // A failed read must leave the caller's string untouched.
    EXPECT_EQ(line, u"kept");
    file.WriteString(u"x"); // no file, no encoding: nothing happens
}

// What WriteRecord writes, and that the reader gives the fields back.
TEST(CsvFile, WriteQuotesAndReadsBack) {
    kv::test::TempDir dir;
    kv::test::ScopedEnv env;
    env.set("KV_REGISTRY_DIR", dir.path());
    const std::string path = dir.file("out.csv");
    const std::vector<std::u16string> fields = {u"a,b", u"say \"hi\"", u"one\r\ntwo", u"lone\rcr",
                                                u"plain"};
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        CCSVFile csv;
        csv.AttachForWriting(f, path);
        EXPECT_EQ(csv.WriteRecord(fields), 5);
        // AttachForWriting only borrows the FILE, so the test still closes it itself. That must
        // happen before the file is read back, as it flushes what is buffered.
        csv.Close();
        std::fclose(f);
    }
    // Inside a field CR LF and a lone CR both become a single LF, while the record itself ends
    // with CR LF. The field without special characters stays unquoted.
    EXPECT_EQ(kv::test::read_text(path),
              "\"a,b\",\"say \"\"hi\"\"\",\"one\ntwo\",\"lone\ncr\",plain\r\n");
    CCSVFile in;
    ASSERT_EQ(in.OpenForReading(path), 0u);
    std::vector<std::u16string> back;
    EXPECT_EQ(in.ReadRecord(back), 5);
    // The lone CR returns as CR LF, so line breaks within a field are normalised, not preserved.
    EXPECT_EQ(back, (std::vector<std::u16string>{u"a,b", u"say \"hi\"", u"one\r\ntwo",
                                                 u"lone\r\ncr", u"plain"}));
}

// The ANSI code page is a setting: CP1252 bytes decode, characters the page
// lacks are written as "?", bytes it cannot decode read as U+FFFD.
TEST(CsvFile, CodePageSetting) {
    kv::test::TempDir dir;
    kv::test::ScopedEnv env;
    env.set("KV_REGISTRY_DIR", dir.path());
    const std::string path = dir.file("cp.csv");
    kv::test::write_text(path, "caf\xE9,\x81\n");
    {
        CCSVFile utf8; // default: UTF-8, where E9 and 81 are not valid
        ASSERT_EQ(utf8.OpenForReading(path), 0u);
        std::vector<std::u16string> f;
        // In UTF-8 E9 would begin a longer sequence, but the comma after it cannot continue one.
        // It must still separate the fields.
        ASSERT_EQ(utf8.ReadRecord(f), 2);
        EXPECT_EQ(f[0], u"caf\uFFFD");
    }
    // Written after a file has already been read, so the next CCSVFile has to pick up the new
    // setting within the same process.
    kv::test::write_text(dir.file("user.reg"),
                         "Windows Registry Editor Version 5.00\r\n\r\n"
                         "[HKEY_CURRENT_USER\\Software\\Kelo Vekar\\Yarnstok]\r\n"
                         "\"CsvCodePage\"=\"CP1252\"\r\n");
    CCSVFile cp;
    ASSERT_EQ(cp.OpenForReading(path), 0u);
    std::vector<std::u16string> f;
    ASSERT_EQ(cp.ReadRecord(f), 2);
    EXPECT_EQ(f[0], u"caf\u00E9");
    EXPECT_EQ(f[1], u"\uFFFD"); // 0x81 is undefined in CP1252

    const std::string out = dir.file("cp_out.csv");
    std::FILE* w = std::fopen(out.c_str(), "wb");
    CCSVFile csv;
    csv.AttachForWriting(w, out);
    csv.WriteRecord({u"\u20AC\u00E9", u"\u65E5\U0001F600x"});
    csv.Close();
    std::fclose(w);
    // The emoji is two UTF-16 units but one character, so it gives one "?" and not two.
    EXPECT_EQ(kv::test::read_text(out), "\x80\xE9,??x\r\n");
}

TEST(CsvFile, UnknownCodePageRefusesTheFile) {
    kv::test::TempDir dir;
    kv::test::ScopedEnv env;
    env.set("KV_REGISTRY_DIR", dir.path());
    kv::test::write_text(dir.file("user.reg"),
                         "Windows Registry Editor Version 5.00\r\n\r\n"
                         "[HKEY_CURRENT_USER\\Software\\Kelo Vekar\\Yarnstok]\r\n"
                         "\"CsvCodePage\"=\"NO-SUCH-PAGE\"\r\n");
    kv::test::write_text(dir.file("a.csv"), "a\n");
    CCSVFile file;
    // The file is plain ASCII and would read under any usual page, so the refusal comes from the
    // setting, with no fallback to UTF-8.
    EXPECT_EQ(file.OpenForReading(dir.file("a.csv")), ABIF_ERR_FAILED);
}

} // namespace
