// The block reader against Python's csv writer: thousands of random rows
// with commas, quotes, line breaks and text in other scripts, long enough
// to cross the reader's blocks many times, read back field for field.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "IFDLL/csv_reader.h"
#include "IFDLL/utf16.h"
#include "tests/support/files.h"
#include "tests/support/run_tool.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace yarnstok;

const char* kPython = "/usr/bin/python3";

// Rows as Python wrote them: fields split by 0x1F, rows ended by 0x1E.
std::vector<std::vector<std::u16string>> Expected(const std::string& text) {
    // Relies on the script ending each row with 0x1E, so the search for the end of a row succeeds
    // while text is left.
    std::vector<std::vector<std::u16string>> rows;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\x1E', at);
        const std::string row = text.substr(at, end - at);
        std::vector<std::u16string> fields;
        size_t f = 0;
        // Runs at least once, so an empty row text gives one empty field, as Python's row of one
        // empty string needs. For the last field sep is npos, and substr cuts the oversized length
        // at the end of the row.
        for (;;) {
            const size_t sep = row.find('\x1F', f);
            fields.push_back(Utf8ToUtf16(row.substr(f, sep - f)));
            if (sep == std::string::npos)
                break;
            f = sep + 1;
        }
        rows.push_back(fields);
        at = end + 1;
    }
    return rows;
}

TEST(CsvReaderPeer, ReadsWhatPythonWrites) {
    if (access(kPython, X_OK) != 0)
        GTEST_SKIP() << "python3 not installed";
    kv::test::TempDir dir;
    kv::test::ScopedEnv env;
    env.set("KV_REGISTRY_DIR", dir.path());
    const std::string csv = dir.file("random.csv");
    const std::string expected = dir.file("expected.txt");
    // The fixed seed gives the same rows on each run of one Python. The pieces contain neither
    // 0x1E nor 0x1F, which keeps the second file unambiguous, and their line break is CR LF
    // because the reader returns a quoted LF as CR LF and would not match otherwise.
    const auto w = kv::test::run_tool({kPython, "-c", R"(
import csv, random, sys
random.seed(7)
pieces = ['a', 'Bc', ' ', ',', '"', '""', '\r\n', '\u00e9', '\u65e5\u672c', 'x' * 700,
          '\U0001F600', '0', "'"]
rows = []
for i in range(4000):
    rows.append([''.join(random.choice(pieces) for _ in range(random.randrange(0, 9)))
                 for _ in range(random.randrange(1, 7))])
with open(sys.argv[1], 'w', newline='', encoding='utf-8-sig') as f:
    csv.writer(f, lineterminator='\r\n').writerows(rows)
with open(sys.argv[2], 'w', encoding='utf-8', newline='') as f:
    f.write(''.join('\x1f'.join(r) + '\x1e' for r in rows))
)",
                                       csv, expected});
    ASSERT_TRUE(w.ok()) << w.err;
    const auto want = Expected(kv::test::read_text(expected));
    ASSERT_EQ(want.size(), 4000u);

    CCsvReader reader;
    ASSERT_EQ(reader.Open(csv), 0u);
    std::vector<std::vector<std::u16string>> got;
    std::vector<uint64_t> offsets;
    while (reader.ReadRecord() >= 0) {
        std::vector<std::u16string> fields;
        for (size_t i = 0; i < reader.field_count(); ++i)
            fields.push_back(reader.Field(i));
        got.push_back(fields);
        // Taken after the read, and still the start of the record just read, which is what Seek
        // needs below.
        offsets.push_back(reader.record_offset());
    }
    // Fatal, because the loops below index got and offsets by the size of want.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(got[i], want[i]) << "row " << i;
    // Each row read again from its offset, backwards through the file.
    for (size_t i = want.size(); i-- > 0;) {
        // Takes 42 of the 4000 rows, from 3977 down to 0, so each jump goes back over many
        // records.
        if (i % 97 != 0)
            continue;
        reader.Seek(offsets[i]);
        ASSERT_GE(reader.ReadRecord(), 0);
        std::vector<std::u16string> fields;
        for (size_t k = 0; k < reader.field_count(); ++k)
            fields.push_back(reader.Field(k));
        EXPECT_EQ(fields, want[i]) << "row " << i;
    }
}

} // namespace
