// CALS raster files from ImageMagick's convert, whose MMR data must decode
// at the header's width to the picture it was made from, and CALS headers
// written record by record in Python.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "imaging/bilevel/decode_ccitt_bw_to_rle.h"
#include "imaging/core/byte_array_storage.h"
#include "imaging/core/read_code.h"
#include "imaging/core/rle_convert.h"
#include "imaging/formats/read_cals.h"
#include "tests/support/files.h"
#include "tests/support/image_compare.h"
#include "tests/support/imaging/quiet_reports.h"
#include "tests/support/raster_rig.h"
#include "tests/support/require_tools.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Feeds CALS files to the header reader through in-memory storage and checks the fields it parses,
// the bytes it consumes and the errors it reports. One test carries on from the end of the header
// through code reading, MMR decoding and run-length expansion, and compares the rows with the
// source picture. The others use headers of sixteen 128-byte records, 2048 bytes in all, with
// single records replaced or the file cut short. The fixture's report list outlives a single read,
// so a loop that checks reports empties it before each case.
class CALSPeers : public codec_test::QuietReports {};

// A page of text-like strokes and dots, wide enough for long runs.
const char* kPicture = R"(import sys
w, h = 517, 203
stride = (w + 7) // 8
rows = bytearray()
for y in range(h):
    row = bytearray(stride)
    for x in range(w):
        if (x // 9 + y // 13) % 4 == 0 and (x % 9 < 3 or y % 13 < 2) or (x * x + y) % 97 == 0:
            row[x // 8] |= 0x80 >> (x % 8)
    rows += row
open(sys.argv[1], 'wb').write(b'P4\n%d %d\n' % (w, h) + bytes(rows))
)";

TEST_F(CALSPeers, ConvertHeaderAndMMRDataDecodeToThePicture) {
    REQUIRE_TOOLS("convert");
    kv::test::TempDir dir("cals");
    // The PBM serves twice: convert makes the CALS file from it, and it is read back as the
    // reference for the decoded rows.
    const std::string pbm = dir.file("in.pbm"), cal = dir.file("out.cal");
    ASSERT_TRUE(kv::test::run_tool({kv::test::python(), "-c", kPicture, pbm}).ok());
    // The "CALS:" prefix names the output format outright. The density given here is the one the
    // header check below expects to find in the file.
    ASSERT_TRUE(kv::test::run_tool({"convert", "-density", "300", pbm, "CALS:" + cal}).ok());
    const Bytes file = kv::test::read_bytes(cal);
    const kv::test::Raster picture = kv::test::read_pnm(pbm);

    ByteArrayInputStorage storage(file.data(), int(file.size()));
    std::unique_ptr<RstReadCALSRasterHeader> h(RstReadCALSRaster::private_header(&storage));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->result(), 2048);
    EXPECT_EQ(h->density, 300);
    EXPECT_EQ(h->bit_order, 2);
    EXPECT_EQ(h->raster_type, 1);
    EXPECT_EQ(h->orientation, 0);
    EXPECT_EQ(h->line_direction, 270);
    const RstHeader header = h->rst_header();
    // 517 is no multiple of 8: a PBM row takes (517 + 7) / 8 = 65 bytes, of which the last holds
    // only 5 pixels. A width rounded to whole bytes would show here as 520.
    EXPECT_EQ(header.width, 517);
    EXPECT_EQ(header.height, 203);
    EXPECT_EQ(header.bits, 1);
    EXPECT_EQ(header.samples, 1);
    EXPECT_EQ(header.encoding_form, 3);
    EXPECT_EQ(header.color_type, rst_color_type_gray_reverse());
    EXPECT_FALSE(header.has_colormap());

    // The MMR data begins where the header ends.
    ASSERT_EQ(storage.tell(), 2048);
    // Reading starts at the storage's current position, so the header must have been parsed first
    // and nothing may move the storage in between.
    RstNodePtr code(RstReadCode::create(&storage, header, false));
    ASSERT_TRUE(code);
    RstNodePtr mmr(RstDecodeMMR::create(code.get()));
    ASSERT_TRUE(mmr);
    // Each stage is released only after the next one is known to exist. If a create gives null,
    // the ASSERT returns while the unique_ptr still owns the earlier stage; after the release, the
    // later stage stands for the whole chain.
    code.release();
    RstNodePtr rows(RstDecodeRLE::create(mmr.get()));
    ASSERT_TRUE(rows);
    mmr.release();
    const kv::test::Raster decoded = kv::test::drain(rows.get());
    ASSERT_EQ(decoded.header.height, 203);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both pictures byte by byte.
    EXPECT_TRUE(decoded.bytes == picture.bytes);
}

// Sixteen records; each argument "n=text" replaces record n (1-based), and
// the last argument cuts the file to that many bytes when it is a number.
const char* kHeader = R"(import sys
records = {1: 'srcdocid: NONE', 2: 'dstdocid: NONE', 3: 'txtfilid: NONE', 4: 'figid: NONE',
           5: 'srcgph: NONE', 6: 'doccls: NONE', 7: 'rtype: 1', 8: 'rorient: 000,270',
           9: 'rpelcnt: 002560,003300', 10: 'rdensty: 0200', 11: 'notes: NONE'}
cut = None
for a in sys.argv[2:]:
    if a.isdigit():
        cut = int(a)
    else:
        n, text = a.split('=', 1)
        records[int(n)] = text
data = b''.join(records.get(k, '').encode().ljust(128, b' ')[:128] for k in range(1, 17))
data += bytes([0x26, 0xA0, 0x00, 0x10])
open(sys.argv[1], 'wb').write(data[:cut] if cut is not None else data)
)";

// Every case writes a fresh file, reads it once and ends in one of three ways: a header, a silent
// refusal, or a refusal with exactly one report.
TEST_F(CALSPeers, PythonHeaders) {
    struct Case {
        const char* what;
        // These go to the script as they stand: "7=rtype: 0" replaces record 7, while a bare
        // number is a cut. "850" ends the file inside record 7, which covers bytes 768 to 895.
        std::vector<std::string> records;
        // 1 means a header is returned and its fields are compared; a negative value is the status
        // expected in the single report.
        int status; // 0: no record (-12, unreported)
        // The defaults are what the unaltered records give, so a case spells out fields only up to
        // the last one that differs. Oversized numbers must be refused rather than wrapped:
        // 4294967297 is 2^32 + 1 and would pass as a width of 1 if cut to 32 bits.
        int width = 2560, height = 3300, density = 200, bit_order = 2, type = 1;
    } cases[] = {
        {"plain", {}, 1},
        {"srcdocid: without a blank", {"1=srcdocid:NONE"}, 0},
        {"dstdocid missing", {"2=txtfilid: NONE"}, 0},
        {"rtype 0", {"7=rtype: 0"}, -13},
        {"rtype 5", {"7=rtype: 5"}, -13},
        {"rtype 4", {"7=rtype: 4"}, 1, 2560, 3300, 200, 2, 4},
        {"rorient 45,270", {"8=rorient: 045,270"}, -13},
        {"rorient 0,180", {"8=rorient: 000,180"}, -13},
        {"rorient 90,90", {"8=rorient: 090,090"}, 1},
        {"rorient without a direction", {"8=rorient: 000"}, -13},
        {"rdensty 0300", {"10=rdensty: 0300"}, 1, 2560, 3300, 300},
        {"rpelcnt with blanks and a sign", {"9=rpelcnt:   +17,  23"}, 1, 17, 23},
        {"no lines", {"9=rpelcnt: 002560,000000"}, -13},
        {"negative pixels", {"9=rpelcnt: -2560,003300"}, -13},
        {"pixels beyond 32 bits", {"9=rpelcnt: 4294967297,003300"}, -13},
        {"density beyond 32 bits", {"10=rdensty: 99999999999"}, -13},
        // The value ends with the record: digits of the next record do not
        // count.
        {"lines up to the record's end",
         {"9=rpelcnt: 1," + std::string(128 - 11 - 3, ' ') + "123", "10=777"},
         1,
         1,
         123,
         777},
        {"up bit order",
         {"11=notes: This file is written by up bit ordering in a byte."},
         1,
         2560,
         3300,
         200,
         1},
        {"down bit order",
         {"11=notes: This file is written by down bit ordering in a byte."},
         1,
         2560,
         3300,
         200,
         0},
        // The sentence runs into the next record: not found in this one.
        {"sentence cut by the record's end",
         {"11=notes:" + std::string(128 - 9 - 39, ' ') + "This file is written by up bit ordering",
          "12= in a byte."},
         1},
        {"ends inside record 7", {"850"}, -11},
        {"ends inside the last records", {"2000"}, -11},
        {"ends inside record 2", {"200"}, 0},
    };
    // One folder serves all cases; the script opens h.cal for writing from scratch, so nothing of
    // a longer earlier file remains.
    kv::test::TempDir dir("calshdr");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> argv = {kv::test::python(), "-c", kHeader, dir.file("h.cal")};
        argv.insert(argv.end(), c.records.begin(), c.records.end());
        ASSERT_TRUE(kv::test::run_tool(argv).ok());
        const Bytes file = kv::test::read_bytes(dir.file("h.cal"));
        ByteArrayInputStorage storage(file.data(), int(file.size()));
        // Without this, reports from an earlier refused case would be counted against the current
        // one.
        reports().clear();
        std::unique_ptr<RstReadCALSRasterHeader> h(RstReadCALSRaster::private_header(&storage));
        if (c.status != 1) {
            EXPECT_FALSE(h);
            // An ASSERT, because the next check indexes the first report and needs it to be there.
            ASSERT_EQ(reports().size(), c.status == 0 ? 0u : 1u);
            if (c.status != 0) {
                EXPECT_EQ(reports()[0], codec_test::Report(c.status, "RstReadCALSRaster"));
            }
            // There is no header to look into after a refusal.
            continue;
        }
        ASSERT_TRUE(h);
        EXPECT_TRUE(reports().empty());
        // The header is a fixed 16 x 128 = 2048 bytes; the four data bytes after it are not
        // counted.
        EXPECT_EQ(h->result(), 2048);
        EXPECT_EQ(h->pixels_per_line, c.width);
        EXPECT_EQ(h->lines, c.height);
        EXPECT_EQ(h->density, c.density);
        EXPECT_EQ(h->bit_order, c.bit_order);
        EXPECT_EQ(h->raster_type, c.type);
        // The record is padded with blanks to 128 bytes in the file, but the stored text ends with
        // its last visible character.
        EXPECT_EQ(h->srcdocid, "srcdocid: NONE");
    }
}

// The file's notes ask for bit order 1, so an option that overrides them can be told from one that
// follows them.
TEST_F(CALSPeers, BitOrderOptionsAreStored) {
    kv::test::TempDir dir("calsopt");
    ASSERT_TRUE(kv::test::run_tool({kv::test::python(), "-c", kHeader, dir.file("h.cal"),
                                    "11=notes: This file is written by up bit ordering in a byte."})
                    .ok());
    const Bytes file = kv::test::read_bytes(dir.file("h.cal"));
    for (int option : {0, 1, 2, 3}) {
        // A new storage for each option, since reading a header moves the position.
        ByteArrayInputStorage storage(file.data(), int(file.size()));
        RstReadCALSRasterHeader h(&storage, option);
        // Options 0, 1 and 2 are kept whatever the notes say; 3 takes the order from the notes,
        // which gives 1 for this file.
        EXPECT_EQ(h.bit_order, option == 3 ? 1 : option) << option;
    }
}

} // namespace
