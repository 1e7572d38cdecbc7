/*
 * Runs CSV text through import and export and checks which lines become book records, what their
 * fields hold and which result codes come back. An import test writes bytes to a file in its own
 * folder, passes the path, a target kind and a column map to ImportEveryCsvLine, and then reads
 * the book back through GetField. A refused line does not make the import fail: the result stays 0
 * and the line is missing from the book. Nonzero results stand for content that is refused as a
 * whole or for a file that cannot be opened. The mail address and line break rules are also called
 * directly, without a file.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IFDLL/abif_data.h"
#include "IFDLL/abif_records.h"
#include "IFDLL/csv_export.h"
#include "IFDLL/csv_import.h"
#include "IFDLL/import_rules.h"
#include "tests/support/csv_lines_book.h"
#include "tests/support/files.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace yarnstok;

class CsvImport : public ::testing::Test {
protected:
    void SetUp() override { env_.set("KV_REGISTRY_DIR", dir_.path()); }
    // Each call replaces in.csv and returns the same path, so a test has to finish reading one
    // text before it writes the next.
    std::string Write(const std::string& bytes) {
        const std::string path = dir_.file("in.csv");
        kv::test::write_text(path, bytes);
        return path;
    }
    // Declared before env_, so it is destroyed after it: the folder object outlives the setting
    // that names its path.
    kv::test::TempDir dir_;
    kv::test::ScopedEnv env_;
};

struct RuleCase {
    // Also used as the test name suffix, so it has to be unique and made of letters, digits or
    // underscores.
    const char* name;
    int32_t target;
    std::string csv;
    CsvColumnMap map;
    bool skip;
    std::vector<std::u16string> names; // accepted, in order
};

class ImportRules : public CsvImport, public ::testing::WithParamInterface<RuleCase> {};

// Walks all three lists whatever the target is, so a record that also landed in a second list
// would show up as an extra name.
std::vector<std::u16string> NamesOf(CAbifData& book, int32_t target) {
    std::vector<std::u16string> out;
    for (int32_t i = 0; i < book.Fax().GetCount(); ++i)
        out.push_back(GetField(&book.Fax().GetAt(i), fields::fax::name));
    for (int32_t i = 0; i < book.EMail().GetCount(); ++i)
        out.push_back(GetField(&book.EMail().GetAt(i), fields::email::name));
    for (int32_t i = 0; i < book.MyFax().GetCount(); ++i)
        out.push_back(GetField(&book.MyFax().GetAt(i), fields::myfax::name));
    (void)target;
    return out;
}

TEST_P(ImportRules, Accepted) {
    const RuleCase& c = GetParam();
    CAbifData book;
    ASSERT_EQ(kv::test::ImportEveryCsvLine(Write(c.csv), c.target, book, c.map, c.skip), 0u);
    EXPECT_EQ(NamesOf(book, c.target), c.names);
}

// Slots are name, number or address, company, note and mode; each holds a column index from zero,
// or -1 for no column.
const CsvColumnMap kNameNumber = {0, 1, -1, -1, -1};

// The name rule depends on the target: U+00FC lies above 0x7E, so targets 4 and 8 refuse the line
// while 2 accepts it. SkipFlagOnOneLine shows the flag at work by itself, because "A,1" would
// otherwise be accepted. In ColumnsInAnyOrder the map {2, 1} takes the name from the third column
// and ignores "x".
INSTANTIATE_TEST_SUITE_P(
    Cases, ImportRules,
    ::testing::Values(
        RuleCase{"DigitsAndHyphensPass", 4, "A,03-1234-5678\n", kNameNumber, false, {u"A"}},
        RuleCase{"SymbolsPass", 1, "A,*#:=-9\n", kNameNumber, false, {u"A"}},
        RuleCase{"SpaceFails", 4, "A,03 1234\nB,0312\n", kNameNumber, false, {u"B"}},
        RuleCase{"PlusFails", 4, "A,+4930\n", kNameNumber, false, {}},
        RuleCase{"FaxNameAbove7EFails", 4, "M\xC3\xBCller,0312\n", kNameNumber, false, {}},
        RuleCase{"MailNameAbove7EFails", 8, "M\xC3\xBCller,a@b.c\n", kNameNumber, false, {}},
        RuleCase{"PcFaxNameAbove7EPasses",
                 2,
                 "M\xC3\xBCller,0312\n",
                 kNameNumber,
                 false,
                 {u"M\u00FCller"}},
        RuleCase{"ShortLineSkipped", 4, "A\nB,1\n", kNameNumber, false, {u"B"}},
        RuleCase{"EmptyNumberSkipped", 4, "A,\nB,1\n", kNameNumber, false, {u"B"}},
        RuleCase{"UnassignedNumberTakesNothing", 4, "A,1\n", {0, -1, -1, -1, -1}, false, {}},
        RuleCase{"SkipFlagOnOneLine", 4, "A,1\n", kNameNumber, true, {}},
        RuleCase{"SkipFlagDropsTitle", 4, "Name,Fax\nA,1\n", kNameNumber, true, {u"A"}},
        RuleCase{"BadMailAddressSkipped", 8, "A,a..b@c\nB,b@c-d.e\n", kNameNumber, false, {u"B"}},
        RuleCase{"ColumnsInAnyOrder", 4, "x,1,A\n", {2, 1, -1, -1, -1}, false, {u"A"}}),
    [](const auto& info) { return info.param.name; });

// Five lines give four records. "bad,1 2" is refused for its space and uses up no number, so B
// gets 2; the second "A,1" is kept as a record of its own with number 4.
TEST_F(CsvImport, NumbersCountAcceptedLinesAndTextsAreCut) {
    CAbifData book;
    const std::string long_name(40, 'n');
    ASSERT_EQ(kv::test::ImportEveryCsvLine(Write("A,1\nbad,1 2\nB,2\n" + long_name + ",3\nA,1\n"),
                                           4, book, kNameNumber, false),
              0u);
    ASSERT_EQ(book.Fax().GetCount(), 4);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(GetField(&book.Fax().GetAt(i), fields::fax::number), i + 1);
    // The name of 40 letters is cut to 32 units instead of being refused.
    EXPECT_EQ(GetField(&book.Fax().GetAt(2), fields::fax::name), std::u16string(32, u'n'));
}

TEST_F(CsvImport, PcFaxColumnsNoteAndMode) {
    CAbifData book;
    // The first line fills all five slots. The second ends after three columns, which leaves its
    // note empty and its mode 0 without making the line invalid.
    ASSERT_EQ(kv::test::ImportEveryCsvLine(Write("A,1,Co,\"two\nlines\",3\nB,2,Co2\n"), 2, book,
                                           {0, 1, 2, 3, 4}, false, 1700000000),
              0u);
    ASSERT_EQ(book.MyFax().GetCount(), 2);
    const CAbifMyFaxData& a = book.MyFax().GetAt(0);
    EXPECT_EQ(GetField(&a, fields::myfax::company), u"Co");
    // A bare LF inside quotes is stored as CR LF.
    EXPECT_EQ(GetField(&a, fields::myfax::note), u"two\r\nlines");
    EXPECT_EQ(GetField(&a, fields::myfax::comm_mode), 3);
    EXPECT_EQ(GetField(&a, fields::myfax::update_time), 1700000000);
    const CAbifMyFaxData& b = book.MyFax().GetAt(1);
    EXPECT_EQ(GetField(&b, fields::myfax::note), u""); // no note column on this line
    EXPECT_EQ(GetField(&b, fields::myfax::comm_mode), 0);
}

TEST_F(CsvImport, FailuresAndFirstLine) {
    CAbifData book;
    // The length is given because the text contains a zero byte, and the literal is split so that
    // the A is not read as another hex digit of \xFE.
    EXPECT_EQ(kv::test::ImportEveryCsvLine(Write(std::string("\xFF\xFE"
                                                             "A\0",
                                                             4)),
                                           4, book, kNameNumber, false),
              ABIF_ERR_FAILED);
    // Filled beforehand to show that an empty file clears the vector and does not just leave it
    // alone.
    std::vector<std::u16string> fields = {u"stale"};
    EXPECT_EQ(ReadCsvFirstLine(Write(""), fields), 0u);
    EXPECT_TRUE(fields.empty());
    // The first record covers two physical lines, since the line break stands inside quotes.
    EXPECT_EQ(ReadCsvFirstLine(Write("Name,\"Fax\nNumber\"\nA,1\n"), fields), 0u);
    EXPECT_EQ(fields, (std::vector<std::u16string>{u"Name", u"Fax\r\nNumber"}));
    EXPECT_EQ(ReadCsvFirstLine(dir_.file("missing.csv"), fields), 2u);
    EXPECT_EQ(ReadCsvFirstLine(dir_.path(), fields), 5u) << "a folder cannot be read as a file";
}

struct MailCase {
    const char16_t* address;
    bool valid;
};

// Dots may not begin, end or double up in the part before the @, nor leave an empty label after
// it. An underscore passes before the @ but not after it, and a word with no @ at all is valid.
TEST(ImportRulesMail, IsValidEMailAddress) {
    const MailCase cases[] = {
        {u"", false},
        {u"a..b@example.com", false},
        {u".ab@example.com", false},
        {u"ab.@example.com", false},
        {u"@example.com", false},
        {u"ab@", false},
        {u"a@b@c", false},
        {u"ab@ex_ample.com", false},
        {u"ab@ex..com", false},
        {u"ab@.ex.com", false},
        {u"word", true},
        {u"first.last+tag@mail-host.example", true},
        {u"a!#$%&'*/=?^_`{|}~-b@x", true},
        {u"a b@x", false},
        {u"\u00E4@x", false},
    };
    for (const MailCase& c : cases)
        EXPECT_EQ(IsValidEMailAddress(c.address), c.valid)
            << std::string(c.address, c.address + std::char_traits<char16_t>::length(c.address));
}

TEST(ImportRulesMail, FlattenLineBreaks) {
    // Each CR LF pair becomes one space, so two pairs leave two spaces; a lone CR or LF stays.
    EXPECT_EQ(FlattenLineBreaks(u"a\r\nb\r\n\r\nc\rd\ne"), u"a b  c\rd\ne");
}

// Export through the container: columns per kind, quoting, the refusal of
// other kinds with the file left as it was.
TEST_F(CsvImport, ExportKinds) {
    CAbifData data;
    CAbifMyFaxData m{};
    SetField(&m, fields::myfax::name, u"Smith, J");
    SetField(&m, fields::myfax::phone, u"123");
    SetField(&m, fields::myfax::company, u"Co");
    SetField(&m, fields::myfax::note, u"n\r\n2");
    data.MyFax().Add(1, &m);
    CAbifFaxData f{};
    SetField(&f, fields::fax::number, 7);
    SetField(&f, fields::fax::name, u"Fax");
    SetField(&f, fields::fax::fax, u"0312");
    data.Fax().Add(1, &f);
    CAbifEMailData e{};
    SetField(&e, fields::email::number, 12);
    SetField(&e, fields::email::name, u"Mail");
    SetField(&e, fields::email::address, u"a@b.c");
    data.EMail().Add(1, &e);

    const std::string path = dir_.file("out.csv");
    // Export numbers its kinds differently from import targets: here 1 is the PC-fax book, 2 the
    // fax book and 4 the mail book, and 8 is refused.
    ASSERT_EQ(ExportCsv(path, 1, data), 0u);
    // A field is quoted when it holds a comma or a line break. The break inside the note is
    // written as LF, while the record ends in CR LF.
    EXPECT_EQ(kv::test::read_text(path), "\"Smith, J\",123,Co,\"n\n2\"\r\n");
    ASSERT_EQ(ExportCsv(path, 2, data), 0u);
    EXPECT_EQ(kv::test::read_text(path), "7,Fax,0312\r\n");
    ASSERT_EQ(ExportCsv(path, 4, data), 0u);
    EXPECT_EQ(kv::test::read_text(path), "12,Mail,a@b.c\r\n");
    for (int32_t kind : {0, 3, 8, -1})
        EXPECT_EQ(ExportCsv(path, kind, data), ABIF_ERR_FAILED);
    EXPECT_EQ(kv::test::read_text(path), "12,Mail,a@b.c\r\n");

    // A folder that cannot be written: the Windows number, nothing left behind.
    EXPECT_EQ(ExportCsv(dir_.file("no/such/dir.csv"), 2, data), 2u);
    EXPECT_EQ(ExportCsv(dir_.path(), 2, data), 5u);
}

} // namespace
