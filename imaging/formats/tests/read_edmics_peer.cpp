// EDMICS files have no maker we can run: their heads are written field by
// field in Python from the format's layout, and the readers must find in
// them what was put there.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "imaging/core/byte_array_storage.h"
#include "imaging/formats/read_edmics.h"
#include "tests/support/files.h"
#include "tests/support/image_compare.h"
#include "tests/support/imaging/quiet_reports.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;
using codec_test::Report;

// python - out kind [name=value ...] [cut=N]: an RLC head (kind rlc), a Sane
// head (sane) or the three MMR descriptors (mmr), followed by 64 data bytes.
const char* kWriter = R"(import struct, sys
out, kind = sys.argv[1], sys.argv[2]
v = dict(lines=3300, pixels=2560, res=300, n=0, dpi=300, dpcm=0, id1=0xFFFF, w1=1,
         id2=0xFFFE, w2=1, id3=0xFFFD, w3=1, cut=-1)
for a in sys.argv[3:]:
    k, x = a.split('=')
    v[k] = int(x, 0)
if kind == 'rlc':
    data = b'RLC\0' + struct.pack('>IHHII', 0x11223344, v['lines'], v['pixels'], v['res'], v['n'])
    data += bytes(range(8)) * min(v['n'], 1000) + struct.pack('>I', 0x55667788)
elif kind == 'sane':
    data = b'Sane' + struct.pack('>HH', v['lines'], v['pixels']) + bytes(262)
    data += struct.pack('>H', v['res']) + bytes(252)
else:
    f = struct.pack('>HH', v['id1'], v['w1']) + bytes(40) + struct.pack('>HHI', 1, 0, 132)
    f += bytes(80)
    m = struct.pack('>HH', v['id2'], v['w2']) + bytes(464) + struct.pack('>II', 476, 0)
    i = struct.pack('>HHHhhH', v['id3'], v['w3'], 0, v['dpi'], v['dpcm'], 2) + bytes(100)
    i += struct.pack('>IIIii', 132, 0, 0, v['lines'], v['pixels'])
    assert (len(f), len(m), len(i)) == (132, 476, 132)
    data = f + m + i
data += bytes(64)
open(out, 'wb').write(data[:v['cut']] if v['cut'] >= 0 else data)
)";

// Builds EDMICS heads with a Python script and checks that the run-length and MMR header readers
// return the written values, stop exactly at the end of the head, and refuse foreign or shortened
// files with the right reports. make() turns a kind and a list of name=value settings into file
// bytes, which each case wraps in a storage of its own. The 64 data bytes behind each uncut head
// show whether a reader goes too far. A last test looks at descriptors that were never read from a
// file.
class EdmicsPeers : public codec_test::QuietReports {
protected:
    Bytes make(const std::string& kind, const std::vector<std::string>& values) {
        std::vector<std::string> argv = {kv::test::python(), "-c", kWriter, dir_.file("e"), kind};
        // The settings come last on the command line and replace the script's defaults one by one;
        // a name not given keeps its default.
        argv.insert(argv.end(), values.begin(), values.end());
        // An EXPECT, since gtest's ASSERT macros return without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(kv::test::run_tool(argv).ok());
        return kv::test::read_bytes(dir_.file("e"));
    }
    // gtest builds a new fixture for each test, so each test has its own folder; the cases within
    // a test overwrite the same file.
    kv::test::TempDir dir_{"edmics"};
};

// An RLC head takes 24 bytes plus 8 for each entry, so three entries make 48. A Sane head is
// always 4 + 4 + 262 + 2 + 252 = 524 bytes.
TEST_F(EdmicsPeers, RunLengthHeads) {
    struct Case {
        const char* what;
        std::string kind;
        std::vector<std::string> values;
        // 1 is an accepted head, a negative value a refusal with one report. The first four bytes
        // draw the line: three bytes are silently not this format, while the RLC magic with
        // nothing behind it is reported as -11.
        int status; // 0: none without a report
        // `result` is the expected length of the head. The resolution is written as 32 bits but
        // only the low half counts: 0x0001012C gives 0x012C, which is 300.
        int result = 0, lines = 3300, pixels = 2560, resolution = 300;
    } cases[] = {
        {"RLC without entries", "rlc", {}, 1, 24},
        {"RLC with three entries", "rlc", {"n=3"}, 1, 48},
        {"resolution's high half ignored", "rlc", {"res=0x0001012C"}, 1, 24, 3300, 2560, 300},
        {"other sizes", "rlc", {"lines=17", "pixels=65535", "res=200"}, 1, 24, 17, 65535, 200},
        // 8 x 0x20000000 is 2^32: in 32 bits a skip of nothing.
        {"entries past the end", "rlc", {"n=0x20000000"}, -11},
        {"cut before the trailing word", "rlc", {"n=3", "cut=46"}, -11},
        {"Sane", "sane", {"res=400"}, 1, 524, 3300, 2560, 400},
        {"Sane cut at 100 bytes", "sane", {"cut=100"}, -11},
        {"RLC magic only", "rlc", {"cut=4"}, -11},
        {"three bytes", "rlc", {"cut=3"}, 0},
        {"an MMR file", "mmr", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes file = make(c.kind, c.values);
        ByteArrayInputStorage storage(file.data(), int(file.size()));
        // The list is compared whole below, so it must hold this read's reports only.
        reports().clear();
        std::unique_ptr<RstReadEdmicsRLCHeader> h(RstReadEdmicsRLC::private_header(&storage));
        if (c.status != 1) {
            EXPECT_FALSE(h);
            const std::vector<Report> expected =
                c.status == 0 ? std::vector<Report>{}
                              : std::vector<Report>{{c.status, "RstReadEdmicsRLC"}};
            EXPECT_EQ(reports(), expected);
            continue;
        }
        ASSERT_TRUE(h);
        EXPECT_TRUE(reports().empty());
        EXPECT_EQ(h->result(), c.result);
        // The storage must stand at the first data byte, where decoding would begin.
        EXPECT_EQ(storage.tell(), c.result);
        const RstHeader r = h->rst_header();
        // The size fields are unsigned 16-bit words: a width of 65535 must not come out as -1.
        EXPECT_EQ(r.width, c.pixels);
        EXPECT_EQ(r.height, c.lines);
        EXPECT_EQ(h->resolution, c.resolution);
        EXPECT_EQ(r.bits, 1);
        EXPECT_EQ(r.samples, 1);
        EXPECT_EQ(r.encoding_form, 21);
        EXPECT_EQ(r.color_type, rst_color_type_gray_reverse());
        // Only the RLC layout has these two words. The trailing one lies behind the entries, so
        // finding it intact shows that 8 bytes were skipped for each of them.
        if (c.kind == "rlc") {
            EXPECT_EQ(h->leading_word, 0x11223344u);
            EXPECT_EQ(h->trailing_word, 0x55667788u);
        }
    }
}

// Three descriptors of 132, 476 and 132 bytes follow one another. A foreign identifier is still
// accepted when the word after it is 1; the refused cases have both wrong.
TEST_F(EdmicsPeers, MMRDescriptors) {
    struct Case {
        const char* what;
        std::vector<std::string> values;
        // Order matters: a file cut at byte 100 is reported first by the file descriptor's own
        // read and then by the reader as a whole, while later cuts give the reader's report alone.
        std::vector<Report> reported; // empty with `none`: refused silently
        // Needed because an empty report list fits both an accepted file and a silent refusal.
        bool none = false;
        // The resolution is in dots per inch. With no dpi in the file it comes from dots per
        // centimetre: 118 x 2.54 = 299.72, expected as 300. When both are present dpi is used.
        int resolution = 300, lines = 3300, pixels = 2560;
    } cases[] = {
        {"plain", {}, {}},
        {"centimetres", {"dpi=0", "dpcm=118"}, {}},
        {"inches win", {"dpi=200", "dpcm=118"}, {}, false, 200},
        {"second identifier 0x1234 with word 1", {"id2=0x1234"}, {}},
        {"first identifier 0 with word 1", {"id1=0"}, {}},
        {"sizes", {"lines=5", "pixels=7"}, {}, false, 300, 5, 7},
        {"first descriptor foreign", {"id1=0x1234", "w1=2"}, {}, true},
        {"third descriptor foreign", {"id3=0xFFFE", "w3=0"}, {}, true},
        // Too short for the leading words: simply not this format.
        {"two bytes", {"cut=2"}, {}, true},
        {"cut in the file descriptor",
         {"cut=100"},
         {{-11, "RstReadEdmicsMMRFileDesc::read()"}, {-11, "RstReadEdmicsMMR"}},
         true},
        {"cut in the middle descriptor", {"cut=500"}, {{-11, "RstReadEdmicsMMR"}}, true},
        {"cut before the image descriptor's words", {"cut=610"}, {{-11, "RstReadEdmicsMMR"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes file = make("mmr", c.values);
        ByteArrayInputStorage storage(file.data(), int(file.size()));
        reports().clear();
        std::unique_ptr<RstReadEdmicsMMRHeader> h(RstReadEdmicsMMR::private_header(&storage));
        // Checked before the branch, so accepted files are also shown to be read without a report.
        EXPECT_EQ(reports(), c.reported);
        if (c.none) {
            EXPECT_FALSE(h);
            continue;
        }
        ASSERT_TRUE(h);
        // 132 + 476 + 132 = 740, the start of the data.
        EXPECT_EQ(h->result(), 740);
        EXPECT_EQ(storage.tell(), 740);
        EXPECT_EQ(h->resolution(), c.resolution);
        const RstHeader r = h->rst_header();
        EXPECT_EQ(r.width, c.pixels);
        EXPECT_EQ(r.height, c.lines);
        EXPECT_EQ(r.bits, 1);
        EXPECT_EQ(r.encoding_form, 3);
        EXPECT_EQ(r.color_type, rst_color_type_gray_reverse());
        EXPECT_EQ(h->file.length, 132u);
        EXPECT_EQ(h->middle.length, 476u);
        EXPECT_EQ(h->image.length, 132u);
        // The word at byte 10 of the image descriptor, right after the two resolution fields; the
        // script writes 2 there.
        EXPECT_EQ(h->image.word10, 2);
    }
}

// Needs no file, storage or report list, hence a plain TEST. The defaults must agree with those of
// the script above, whose heads the reader accepts.
TEST(EdmicsDescriptors, NewRecordsHoldWhatAWriterPutsInANewFile) {
    RstReadEdmicsMMRFileDesc file;
    RstReadEdmicsMMRMiddleDesc middle;
    RstReadEdmicsMMRImageDesc image;
    EXPECT_EQ(file.identifier, 0xFFFF);
    EXPECT_EQ(middle.identifier, 0xFFFE);
    EXPECT_EQ(image.identifier, 0xFFFD);
    // Each second word is expected to be 1, the value that also lets a descriptor with a foreign
    // identifier through.
    EXPECT_EQ(file.second_word + middle.second_word + image.second_word, 3);
    // The default lengths add up to the 740 bytes that the reader consumes for a whole head.
    EXPECT_EQ(file.length + middle.length + image.length, 740u);
    EXPECT_EQ(file.word44, 1);
    EXPECT_EQ(image.word10, 2);
}

} // namespace
