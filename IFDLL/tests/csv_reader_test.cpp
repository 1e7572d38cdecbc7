#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IFDLL/code_page.h"
#include "IFDLL/csv_candidates.h"
#include "IFDLL/csv_import.h"
#include "IFDLL/csv_reader.h"
#include "tests/support/files.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace yarnstok;
using Records = std::vector<std::vector<std::u16string>>;

class CsvReader : public ::testing::Test {
protected:
    void SetUp() override { env_.set("KV_REGISTRY_DIR", dir_.path()); }
    std::string Write(const std::string& bytes) {
        const std::string path = dir_.file("in.csv");
        kv::test::write_text(path, bytes);
        return path;
    }
    static Records ReadAll(CCsvReader& reader, std::vector<uint64_t>* offsets = nullptr) {
        Records out;
        while (reader.ReadRecord() >= 0) {
            std::vector<std::u16string> fields;
            for (size_t i = 0; i < reader.field_count(); ++i)
                fields.push_back(reader.Field(i));
            out.push_back(fields);
            if (offsets != nullptr)
                offsets->push_back(reader.record_offset());
        }
        return out;
    }
    kv::test::TempDir dir_;
    kv::test::ScopedEnv env_;
};

std::u16string Wide(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

// Which code pages may be split as bytes. Pages that differ from ASCII in
// ASCII bytes, shift between character sets, or take a quote or
// comma into a broken character (GB18030, the Korean page) are decoded
// line by line.
TEST(CsvCodePage, KeepsDelimitersApart) {
    const struct {
        const char* page;
        bool apart;
    } cases[] = {{"UTF-8", true},      {"CP1252", true},       {"CP1250", true},
                 {"CP932", true},      {"CP936", true},        {"CP949", false},
                 {"BIG5", true},       {"EUC-JP", true},       {"GB18030", false},
                 {"SHIFT_JIS", false}, {"ISO-2022-JP", false}, {"UTF-16LE", false},
                 {"UTF-7", false}};
    for (const auto& c : cases) {
        CCodePage page(c.page);
        ASSERT_TRUE(page.ok()) << c.page;
        EXPECT_EQ(page.KeepsDelimitersApart(), c.apart) << c.page;
    }
}

// Records longer than the reader's blocks, quoted fields whose line breaks
// and doubled quotes fall on block edges, and a last record without a line
// end: the fields as written, and each record read again from its offset.
TEST_F(CsvReader, RecordsAcrossBlocksAndSeekBack) {
    std::string text;
    Records expected;
    for (int i = 0; i < 300; ++i) {
        const std::string big(size_t(i * 997 % 9000), char('a' + i % 26));
        const std::string n = std::to_string(i);
        if (i % 3 == 0) {
            text += n + "," + big + ",\r\n";
            expected.push_back({Wide(n), Wide(big), u""});
        } else if (i % 3 == 1) {
            text += "\"" + big + "\"\"" + n + "\r\nx\"y," + n + "\n";
            expected.push_back({Wide(big) + u"\"" + Wide(n) + u"\r\nxy", Wide(n)});
        } else {
            text += "\"" + n + "\n\n" + big + "\",\"\"\n";
            expected.push_back({Wide(n) + u"\r\n\r\n" + Wide(big), u""});
        }
    }
    text += "last,line\r";
    expected.push_back({u"last", u"line\r"});
    const std::string path = Write(text);

    CCsvReader reader;
    ASSERT_EQ(reader.Open(path), 0u);
    std::vector<uint64_t> offsets;
    EXPECT_EQ(ReadAll(reader, &offsets), expected);
    for (size_t i : {size_t(250), size_t(3), size_t(299), size_t(0), size_t(300), size_t(1)}) {
        reader.Seek(offsets[i]);
        ASSERT_GE(reader.ReadRecord(), 0) << i;
        std::vector<std::u16string> fields;
        for (size_t k = 0; k < reader.field_count(); ++k)
            fields.push_back(reader.Field(k));
        EXPECT_EQ(fields, expected[i]) << i;
    }
}

// Lines of the wizard kept as offsets: a line changed in the file after it
// was read is not added when chosen, and the file being replaced (as
// editors save) leaves the lines as they were read.
TEST_F(CsvReader, CandidatesFollowTheFileTheyRead) {
    const std::string path = Write("A,1\nB,2\nC,3\n");
    CCsvCandidates lines;
    ASSERT_EQ(ReadCsvAll(path, 4, lines, {0, 1, -1, -1, -1}, false), 0u);
    ASSERT_EQ(lines.Count(), 3);

    kv::test::write_text(dir_.file("new.csv"), "X,bad\n");
    ASSERT_EQ(std::rename(dir_.file("new.csv").c_str(), path.c_str()), 0);
    EXPECT_EQ(lines.Texts(2), (std::vector<std::u16string>{u"C", u"3"}));

    CCsvCandidates changed;
    const std::string other = dir_.file("other.csv");
    kv::test::write_text(other, "A,1\nB,2\n");
    ASSERT_EQ(ReadCsvAll(other, 4, changed, {0, 1, -1, -1, -1}, false), 0u);
    std::FILE* f = std::fopen(other.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::fputs("A,1\nB,x\n", f); // the same length, the second number now bad
    std::fclose(f);
    CAbifData book;
    EXPECT_EQ(changed.AddTo(0, book), 0u);
    EXPECT_EQ(changed.AddTo(1, book), ABIF_ERR_FAILED);
    EXPECT_EQ(book.Fax().GetCount(), 1);
}

// A failed read leaves no candidates offered, and UTF-16 stays refused.
TEST_F(CsvReader, FailuresLeaveNoCandidates) {
    CCsvCandidates lines;
    ASSERT_EQ(ReadCsvAll(Write("A,1\n"), 4, lines, {0, 1, -1, -1, -1}, false), 0u);
    EXPECT_EQ(lines.Count(), 1);
    EXPECT_EQ(ReadCsvAll(Write(std::string("\xFF\xFE"
                                           "A\0",
                                           4)),
                         4, lines, {0, 1, -1, -1, -1}, false),
              ABIF_ERR_FAILED);
    EXPECT_EQ(lines.Count(), 0);
    EXPECT_EQ(ReadCsvAll(dir_.path(), 4, lines, {0, 1, -1, -1, -1}, false), 5u);
    EXPECT_EQ(lines.Count(), 0);
}

} // namespace
