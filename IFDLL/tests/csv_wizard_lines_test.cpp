// The line list of the line-selection dialog for small files, fixed: for
// each file, target kind, column mapping and title flag, the rows the dialog
// shows (sorted by the first column as it opens) with the record number
// behind each row. The table was taken from the reader that decoded whole
// lines before splitting them; the reader that splits the bytes and decodes
// field by field must show the same lists, also in the ANSI code pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IFDLL/abif_data.h"
#include "IFDLL/abif_records.h"
#include "IFDLL/csv_candidates.h"
#include "IFDLL/csv_import.h"
#include "IFDLL/import_rules.h"
#include "IFDLL/import_selection.h"
#include "IFDLL/utf16.h"
#include "tests/support/csv_lines_book.h"
#include "tests/support/files.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace yarnstok;

// One file with the choices made for it, and the rows expected from both ways of building the
// list. Entries are brace-initialized by position, so a field added or moved here has to be
// followed in the whole table.
struct LinesCase {
    const char* name;
    const char* code_page; // the ANSI setting, or null for the default (UTF-8)
    // Raw bytes in the code page of the case, not text in UTF-8. In the CP1252 file a single \xE9
    // is a whole letter; the same byte read under the default comes out as U+FFFD.
    std::string csv;
    // Chooses the rules as well as the book. From the same fax file, target 2 lists the names with
    // an umlaut and with a tab while 1 and 4 refuse them, and that shifts the record numbers of
    // the lines after them.
    int32_t target;
    // Column indexes from zero for name, number or address, company, note and mode, with -1 for
    // none. On the "Smith, John" line {3, 1, 0, 2, -1} takes "one\r\ntwo" as the name, "Smith,
    // John" as the company and the Acme text as the note, and leaves the mode at 0.
    CsvColumnMap map;
    bool skip;
    // The order is that of the display, not of the numbers. Numbers count accepted lines in file
    // order, so "3: alice" stands above "1: bob": bob came first in the file, alice comes first in
    // the sorted list.
    std::vector<std::string> rows; // "number: text | text ...", UTF-8, as shown
};

// Writes a row as C++ source, so the listing of a failed case can be held against the table. After
// a hex escape the literal is closed and opened again, because \x takes all hex digits that
// follow. The bytes C3 A9 before an e become \xC3""\xA9""e; without the break, \xA9e would be read
// as one number too large for a char.
std::string Quoted(const std::string& s) {
    std::string out = "\"";
    // Unsigned, so that the byte 0xC3 prints as C3. Where char is signed it would be widened as a
    // negative int and print as FFFFFFC3.
    for (unsigned char c : s) {
        if (c == '"' || c == '\\')
            out += std::string("\\") + char(c);
        else if (c < 0x20 || c >= 0x7F) {
            // Room for six characters and the terminator: a backslash, an x, two digits and two
            // quotes.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X\"\"", c);
            out += hex;
        } else
            out += char(c);
    }
    return out + "\"";
}

// One row as the list shows it: the record number behind it, its texts
// and, for the PC-fax book, its mode.
std::string Row(int32_t target, CAbifData& book, int32_t index) {
    // The index is a place in the book, the number a field of the record, and the two need not
    // agree. ShownFromLines passes index 0 for each row and still expects the number the line has
    // in the whole file.
    int number = 0;
    if (IsFaxTarget(target))
        number = GetField(&book.Fax().GetAt(index), fields::fax::number);
    else if (target == kTargetMyFax) {
        const CAbifMyFaxData& r = book.MyFax().GetAt(index);
        number = GetField(&r, fields::myfax::number);
        // Both listings use this fixed time. The check is a nonfatal one because a fatal assertion
        // can stand only in a function that returns void.
        EXPECT_EQ(GetField(&r, fields::myfax::update_time), 1700000000);
    } else
        number = GetField(&book.EMail().GetAt(index), fields::email::number);
    std::string row = std::to_string(number) + ":";
    // A row has to fit on one line, so each CR LF in a text is shown as a space. The company
    // "co\r\n\r\nx" therefore appears as "co  x", with two spaces.
    const auto texts = CandidateTexts(book, target, index);
    // Empty texts keep their separators, so a missing company or note stays visible as a gap: "2:
    // Zed | 0312 |  |  | mode 0".
    for (size_t c = 0; c < texts.size(); ++c)
        row += (c ? " | " : " ") + Utf16ToUtf8(FlattenLineBreaks(texts[c]));
    // The mode is not among the texts and is read from the record, where it shows how the column
    // was converted: "7x" gives 7, "-3" gives 253, and an empty or unassigned column gives 0.
    if (target == kTargetMyFax)
        row += " | mode " +
               std::to_string(GetField(&book.MyFax().GetAt(index), fields::myfax::comm_mode));
    return row;
}

// ReadCsvAll is given the function itself and ImportEveryCsvLine its result, so the records of
// both listings carry one time and Row can check it. With the real clock, the value would depend
// on when a record was built.
std::time_t Stamp() {
    return 1700000000;
}

// The rows the line-selection dialog shows when it opens over a book of
// built records (as for other sources' entries).
std::vector<std::string> ShownFromBook(const std::string& path, int32_t target,
                                       const CsvColumnMap& map, bool skip, uint32_t& result) {
    CAbifData book;
    // The result goes out through the reference because the return value carries the rows. It is
    // not checked here: the listing goes on, and the caller compares both.
    result = kv::test::ImportEveryCsvLine(path, target, book, map, skip, Stamp());
    CImportSelection selection(target, book, 0, INT32_MAX, {});
    // The list is read after Fill and taken in the order it then has. Nothing here sorts the rows
    // again, so the comparison with the table covers the sort order as well as the contents.
    selection.Fill();
    std::vector<std::string> rows;
    for (int32_t index : selection.List(CImportSelection::kAvailable).items)
        rows.push_back(Row(target, book, index));
    return rows;
}

// The same rows as the wizard reads them: the lines kept as offsets, each
// row's record built from its line when it is shown.
std::vector<std::string> ShownFromLines(const std::string& path, int32_t target,
                                        const CsvColumnMap& map, bool skip, uint32_t& result) {
    // Keeps places in the file instead of records, so the file must stay as it was read until the
    // last AddTo below; a line altered in place in the meantime is refused there.
    CCsvCandidates lines;
    result = ReadCsvAll(path, target, lines, map, skip, Stamp);
    CImportSelection selection(target, lines, 0, INT32_MAX, {});
    selection.Fill();
    std::vector<std::string> rows;
    for (int32_t index : selection.List(CImportSelection::kAvailable).items) {
        // A new book for each row puts the record at index 0. Its number must then come from the
        // line and not from a count of the book: "6: Dash" is alone in its book and still has to
        // carry 6.
        CAbifData one;
        EXPECT_EQ(lines.AddTo(index, one), 0u);
        // The texts offered for a line have to equal those of the record that choosing it adds,
        // cuts included: the long fax name must end after 32 units in both.
        EXPECT_EQ(lines.Texts(index), CandidateTexts(one, target, 0));
        rows.push_back(Row(target, one, 0));
    }
    return rows;
}

// Each table entry runs on an object of its own, and so with its own folder, which serves as the
// registry directory and also holds the CSV file. A code page set for one case therefore does not
// carry over to the next.
class WizardLines : public ::testing::TestWithParam<LinesCase> {
protected:
    void SetUp() override { env_.set("KV_REGISTRY_DIR", dir_.path()); }
    kv::test::TempDir dir_;
    kv::test::ScopedEnv env_;
};

TEST_P(WizardLines, SameAsBefore) {
    const LinesCase& c = GetParam();
    // Has to be on disk before the first listing reads the file. For a null code page no user.reg
    // is written at all, so those cases exercise the default itself and not a setting that happens
    // to name UTF-8.
    if (c.code_page != nullptr)
        kv::test::write_text(dir_.file("user.reg"),
                             std::string("Windows Registry Editor Version 5.00\r\n\r\n"
                                         "[HKEY_CURRENT_USER\\Software\\Kelo Vekar\\Yarnstok]\r\n"
                                         "\"CsvCodePage\"=\"") +
                                 c.code_page + "\"\r\n");
    const std::string path = dir_.file("in.csv");
    kv::test::write_text(path, c.csv);
    // The braced list needs both functions to have exactly the same signature, or no common
    // pointer type can be deduced. Both read the one file written above and are held to the same
    // rows, so a difference between them shows as a failure of at least one.
    for (auto shown : {ShownFromBook, ShownFromLines}) {
        // Starts as a failure, so a listing that never set it would be caught by the check below.
        uint32_t result = 1;
        const auto rows = shown(path, c.target, c.map, c.skip, result);
        EXPECT_EQ(result, 0u);
        // Used for the failure message alone, and laid out with the indentation and commas of the
        // table entries.
        std::string listing;
        for (const auto& r : rows)
            listing += "             " + Quoted(r) + ",\n";
        // Not fatal, so a mismatch in the book listing does not keep the lines listing from being
        // compared. The message says which of the two was shown.
        EXPECT_EQ(rows, c.rows) << (shown == ShownFromBook ? "book" : "lines") << " shown:\n"
                                << listing;
    }
}

// Quotes, doubled quotes, line breaks inside quotes (LF and CR LF), text
// after a closing quote, empty fields, short lines, an unclosed last field.
const std::string kMixed = "Name,Phone,Company,Note,Mode\r\n"
                           "\"Smith, John\",03-1111,\"Acme \"\"Best\"\" Co\",\"one\r\ntwo\",2\r\n"
                           "Zed,0312,,,\n"
                           "\"multi\nline\",555,\"co\r\n\r\nx\",\"tail\"after,7x\r\n"
                           "alpha,*#:=-1,\"\",,\r\n"
                           ",123,nameless,,\n"
                           "Bravo,12 34,space,,\n"
                           "\n"
                           "Short\n"
                           "ab\"c,99,\"q\"\"\",\"\"\"\",-3\n"
                           "Last,1,\"never closed\n";

// "+49" and "1 2" are refused for each target used with this file, and so is the title, whose
// "Fax" is no number; with or without the title flag, bob is record 1. The umlaut and the tab pass
// only for target 2, so Dash is 8 there and 6 for the fax targets. The long name is cut after 32
// units, at "the thi", while its number of 50 digits is kept whole. The bob and alice pairs show
// that sorting puts names that differ only in case next to each other.
const std::string kFax =
    "Name,Fax\n"
    "bob,1\n"
    "Bob,2\n"
    "alice,3\n"
    "ALICE,4\n"
    "M\xC3\xBCller,5\n"
    "Tab\tName,6\n"
    "Plus,+49\n"
    "Space,1 2\n"
    "\"Long name that runs past the thirty-two units\",0123456789012345678901234567"
    "8901234567890123456789\n"
    "Dash,03-1234-5678,extra,fields\n";

// Three of the seven lines pass, and they are numbered 1 to 3 without gaps. "word" passes although
// it has no @, and the comma in "Mail, Four" is part of the name because of its quotes. Refused
// are the doubled dot, the underscore after the @, the line with an empty name although its
// address is valid, and the address with a line break inside it.
const std::string kMail = "Mail One,a@b.c\n"
                          "Mail Two,a..b@c\n"
                          "Mail Three,word\n"
                          "\"Mail, Four\",first.last+tag@mail-host.example\n"
                          "Mail Five,ab@ex_ample.com\n"
                          "\"\",x@y\n"
                          "Mail Six,\"a@b\r\n.c\"\n";

// UTF-8 behind its mark, with malformed bytes at field ends and inside.
const std::string kUtf8 = "\xEF\xBB\xBFN\xC3\xA4me,Phone,Firm\r\n"
                          "J\xC3\xBCrgen,123,\xE6\x97\xA5\xE6\x9C\xAC\r\n"
                          "Cut\xC3,456,\xE2\x82\r\n"
                          "Bad\xFF\xFEmiddle,789,\"\xE2\x82\xAC\"\"\xC3\"\r\n"
                          "\"\xF0\x9F\x98\x80 smile\",1,\"x\xC3\ny\"\n";

// CP1252 bytes; 0x81 is undefined there.
const std::string kCp1252 = "Ren\xE9"
                            "e,1,Soci\xE9t\xE9 \x80\n"
                            "Odd\x81,2,\"\x93quoted\x94\"\n"
                            "Plain,3,plain\n";

// Shift-JIS: double-byte names, a lead byte cut off by a comma and by the
// end of a line, a trail byte that is 0x5C, a backslash in an ASCII field of
// a line that holds double-byte text, half-width katakana.
const std::string kCp932 = "\x93\xFA\x96\x7B,1,\x95\x5C\n"
                           "Lead\x82,2,x\x82\n"
                           "back\\slash,3,\x93\xFA\n"
                           "\xB1\xB2\xB3,4,\"\x82\xA0\n\x82\xA2\"\n"
                           "\"q\x82\"\"\",5,y\n";

// A stateful code page: inside its double-byte runs the bytes of quote and
// comma are halves of characters.
const std::string kIso2022Jp = "\x1B$B\x22\x2C\x1B(B,1,\x1B$B\x30\x22\x1B(B\n"
                               "\"a\x1B$B\x22\x22\x1B(B\",2,\"b\n\x1B$B\x2C\x22\x1B(B\"\n";

// Some entries run one file twice with one thing changed. The mixed file gives the same rows with
// and without the title flag, since "Phone" fails as a number anyway; kCp932 shows the byte 0x5C
// in "back\slash" as a backslash under CP932 and as a yen sign under SHIFT_JIS. "Last,1" is in
// none of the mixed lists, its quote being still open at the end of the file, and "nameless"
// appears once the map takes names from column 2. EmptyFields lists nothing, because each of its
// lines lacks a name or a number.
INSTANTIATE_TEST_SUITE_P(
    Table, WizardLines,
    ::testing::Values(
        LinesCase{"MixedPcFaxTitle",
                  nullptr,
                  kMixed,
                  2,
                  {0, 1, 2, 3, 4},
                  true,
                  {"5: ab\"c | 99 | q\" | \" | mode 253", "4: alpha | *#:=-1 |  |  | mode 0",
                   "3: multi line | 555 | co  x | tailafter | mode 7",
                   "1: Smith, John | 03-1111 | Acme \"Best\" Co | one two | mode 2",
                   "2: Zed | 0312 |  |  | mode 0"}},
        LinesCase{"MixedPcFaxNoTitle",
                  nullptr,
                  kMixed,
                  2,
                  {0, 1, 2, 3, 4},
                  false,
                  {"5: ab\"c | 99 | q\" | \" | mode 253", "4: alpha | *#:=-1 |  |  | mode 0",
                   "3: multi line | 555 | co  x | tailafter | mode 7",
                   "1: Smith, John | 03-1111 | Acme \"Best\" Co | one two | mode 2",
                   "2: Zed | 0312 |  |  | mode 0"}},
        LinesCase{"MixedFaxColumnsSwapped",
                  nullptr,
                  kMixed,
                  4,
                  {2, 1, -1, -1, -1},
                  false,
                  {"1: Acme \"Best\" Co | 03-1111", "2: nameless | 123", "3: q\" | 99"}},
        LinesCase{"MixedNoteAsName",
                  nullptr,
                  kMixed,
                  2,
                  {3, 1, 0, 2, -1},
                  true,
                  {"3: \" | 99 | ab\"c | q\" | mode 0",
                   "1: one two | 03-1111 | Smith, John | Acme \"Best\" Co | mode 0",
                   "2: tailafter | 555 | multi line | co  x | mode 0"}},
        LinesCase{"FaxRules",
                  nullptr,
                  kFax,
                  4,
                  {0, 1, -1, -1, -1},
                  true,
                  {"3: alice | 3", "4: ALICE | 4", "1: bob | 1", "2: Bob | 2",
                   "6: Dash | 03-1234-5678",
                   "5: Long name that runs past the thi | "
                   "01234567890123456789012345678901234567890123456789"}},
        LinesCase{"FaxOnlyKind",
                  nullptr,
                  kFax,
                  1,
                  {0, 1, -1, -1, -1},
                  false,
                  {"3: alice | 3", "4: ALICE | 4", "1: bob | 1", "2: Bob | 2",
                   "6: Dash | 03-1234-5678",
                   "5: Long name that runs past the thi | "
                   "01234567890123456789012345678901234567890123456789"}},
        LinesCase{"FaxAsPcFax",
                  nullptr,
                  kFax,
                  2,
                  {0, 1, 2, 3, -1},
                  true,
                  {"3: alice | 3 |  |  | mode 0", "4: ALICE | 4 |  |  | mode 0",
                   "1: bob | 1 |  |  | mode 0", "2: Bob | 2 |  |  | mode 0",
                   "8: Dash | 03-1234-5678 | extra | fields | mode 0",
                   "7: Long name that runs past the thi | "
                   "01234567890123456789012345678901234567890123456789 |  |  | mode 0",
                   "5: M\xC3"
                   "\xBC"
                   "ller | 5 |  |  | mode 0",
                   "6: Tab\x09"
                   "Name | 6 |  |  | mode 0"}},
        LinesCase{"Mail",
                  nullptr,
                  kMail,
                  8,
                  {0, 1, -1, -1, -1},
                  false,
                  {"1: Mail One | a@b.c", "2: Mail Three | word",
                   "3: Mail, Four | first.last+tag@mail-host.example"}},
        LinesCase{"Utf8Marked",
                  nullptr,
                  kUtf8,
                  2,
                  {0, 1, 2, -1, -1},
                  false,
                  {"3: Bad\xEF"
                   "\xBF"
                   "\xBD"
                   "\xEF"
                   "\xBF"
                   "\xBD"
                   "middle | 789 | \xE2"
                   "\x82"
                   "\xAC"
                   "\"\xEF"
                   "\xBF"
                   "\xBD"
                   " |  | mode 0",
                   "2: Cut\xEF"
                   "\xBF"
                   "\xBD"
                   " | 456 | \xEF"
                   "\xBF"
                   "\xBD"
                   "\xEF"
                   "\xBF"
                   "\xBD"
                   " |  | mode 0",
                   "1: J\xC3"
                   "\xBC"
                   "rgen | 123 | \xE6"
                   "\x97"
                   "\xA5"
                   "\xE6"
                   "\x9C"
                   "\xAC"
                   " |  | mode 0",
                   "4: \xF0"
                   "\x9F"
                   "\x98"
                   "\x80"
                   " smile | 1 | x\xEF"
                   "\xBF"
                   "\xBD"
                   " y |  | mode 0"}},
        LinesCase{"Utf8MarkedTitle",
                  nullptr,
                  kUtf8,
                  2,
                  {0, 1, 2, -1, -1},
                  true,
                  {"3: Bad\xEF"
                   "\xBF"
                   "\xBD"
                   "\xEF"
                   "\xBF"
                   "\xBD"
                   "middle | 789 | \xE2"
                   "\x82"
                   "\xAC"
                   "\"\xEF"
                   "\xBF"
                   "\xBD"
                   " |  | mode 0",
                   "2: Cut\xEF"
                   "\xBF"
                   "\xBD"
                   " | 456 | \xEF"
                   "\xBF"
                   "\xBD"
                   "\xEF"
                   "\xBF"
                   "\xBD"
                   " |  | mode 0",
                   "1: J\xC3"
                   "\xBC"
                   "rgen | 123 | \xE6"
                   "\x97"
                   "\xA5"
                   "\xE6"
                   "\x9C"
                   "\xAC"
                   " |  | mode 0",
                   "4: \xF0"
                   "\x9F"
                   "\x98"
                   "\x80"
                   " smile | 1 | x\xEF"
                   "\xBF"
                   "\xBD"
                   " y |  | mode 0"}},
        LinesCase{"Cp1252",
                  "CP1252",
                  kCp1252,
                  2,
                  {0, 1, 2, -1, -1},
                  false,
                  {"2: Odd\xEF"
                   "\xBF"
                   "\xBD"
                   " | 2 | \xE2"
                   "\x80"
                   "\x9C"
                   "quoted\xE2"
                   "\x80"
                   "\x9D"
                   " |  | mode 0",
                   "3: Plain | 3 | plain |  | mode 0",
                   "1: Ren\xC3"
                   "\xA9"
                   "e | 1 | Soci\xC3"
                   "\xA9"
                   "t\xC3"
                   "\xA9"
                   " \xE2"
                   "\x82"
                   "\xAC"
                   " |  | mode 0"}},
        LinesCase{"Cp1252AsUtf8",
                  nullptr,
                  kCp1252,
                  2,
                  {0, 1, 2, -1, -1},
                  false,
                  {"2: Odd\xEF"
                   "\xBF"
                   "\xBD"
                   " | 2 | \xEF"
                   "\xBF"
                   "\xBD"
                   "quoted\xEF"
                   "\xBF"
                   "\xBD"
                   " |  | mode 0",
                   "3: Plain | 3 | plain |  | mode 0",
                   "1: Ren\xEF"
                   "\xBF"
                   "\xBD"
                   "e | 1 | Soci\xEF"
                   "\xBF"
                   "\xBD"
                   "t\xEF"
                   "\xBF"
                   "\xBD"
                   " \xEF"
                   "\xBF"
                   "\xBD"
                   " |  | mode 0"}},
        LinesCase{"Cp932",
                  "CP932",
                  kCp932,
                  2,
                  {0, 1, 2, -1, -1},
                  false,
                  {"3: back\\slash | 3 | \xE6"
                   "\x97"
                   "\xA5"
                   " |  | mode 0",
                   "2: Lead\xEF"
                   "\xBF"
                   "\xBD"
                   " | 2 | x\xEF"
                   "\xBF"
                   "\xBD"
                   " |  | mode 0",
                   "5: q\xEF"
                   "\xBF"
                   "\xBD"
                   "\" | 5 | y |  | mode 0",
                   "1: \xE6"
                   "\x97"
                   "\xA5"
                   "\xE6"
                   "\x9C"
                   "\xAC"
                   " | 1 | \xE8"
                   "\xA1"
                   "\xA8"
                   " |  | mode 0",
                   "4: \xEF"
                   "\xBD"
                   "\xB1"
                   "\xEF"
                   "\xBD"
                   "\xB2"
                   "\xEF"
                   "\xBD"
                   "\xB3"
                   " | 4 | \xE3"
                   "\x81"
                   "\x82"
                   " \xE3"
                   "\x81"
                   "\x84"
                   " |  | mode 0"}},
        LinesCase{"ShiftJis",
                  "SHIFT_JIS",
                  kCp932,
                  2,
                  {0, 1, 2, -1, -1},
                  false,
                  {"3: back\xC2"
                   "\xA5"
                   "slash | 3 | \xE6"
                   "\x97"
                   "\xA5"
                   " |  | mode 0",
                   "2: Lead\xEF"
                   "\xBF"
                   "\xBD"
                   " | 2 | x\xEF"
                   "\xBF"
                   "\xBD"
                   " |  | mode 0",
                   "5: q\xEF"
                   "\xBF"
                   "\xBD"
                   "\" | 5 | y |  | mode 0",
                   "1: \xE6"
                   "\x97"
                   "\xA5"
                   "\xE6"
                   "\x9C"
                   "\xAC"
                   " | 1 | \xE8"
                   "\xA1"
                   "\xA8"
                   " |  | mode 0",
                   "4: \xEF"
                   "\xBD"
                   "\xB1"
                   "\xEF"
                   "\xBD"
                   "\xB2"
                   "\xEF"
                   "\xBD"
                   "\xB3"
                   " | 4 | \xE3"
                   "\x81"
                   "\x82"
                   " \xE3"
                   "\x81"
                   "\x84"
                   " |  | mode 0"}},
        LinesCase{"Iso2022Jp",
                  "ISO-2022-JP",
                  kIso2022Jp,
                  2,
                  {0, 1, 2, -1, -1},
                  false,
                  {"1: a\x1B"
                   "$B\"\x1B"
                   "(B | 2 | b \x1B"
                   "$B,\x1B"
                   "(B\" |  | mode 0"}},
        LinesCase{"EmptyFile", nullptr, "", 2, {0, 1, 2, 3, 4}, false, {}},
        LinesCase{"TitleOnly", nullptr, "Name,Phone\r\n", 4, {0, 1, -1, -1, -1}, true, {}},
        LinesCase{"EmptyFields",
                  nullptr,
                  ",,\n\n,,,\n,1\nA,\n\"\",\"\"\n",
                  4,
                  {0, 1, -1, -1, -1},
                  false,
                  {}}),
    [](const auto& info) { return info.param.name; });

} // namespace
