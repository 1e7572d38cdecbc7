// Marker segment readers, header readers, the reader node with borrowed
// tables, and the read-process bridge.
#include <gtest/gtest.h>

#include "imaging/core/byte_array_storage.h"
#include "imaging/core/memory_storage.h"
#include "imaging/core/read_code.h"
#include "imaging/core/read_decorator.h"
#include "imaging/core/status.h"
#include "imaging/jpeg/jpeg_marker_segments.h"
#include "imaging/jpeg/read_jpeg.h"
#include "imaging/jpeg/read_jpeg_header.h"
#include "imaging/jpeg/read_process_bridge_default.h"
#include "imaging/jpeg/tests/jpeg_read_support.h"
#include "imaging/jpeg/tests/jpeg_test_support.h"
#include "imaging/jpeg/tests/write_jpeg_support.h"
#include "imaging/jpeg/write_jpeg.h"
#include "tests/support/imaging/quiet_reports.h"

namespace {

using jpegread::body;
using jpegread::find;
using jpegread::join;
using jpegread::Segment;
using jpegread::split;

class ReadJPEG : public codec_test::QuietReports {
protected:
    // Searches the whole list rather than the last entry, because an outer call may add its own
    // report after the one a test looks for.
    bool reported(int code) {
        for (const auto& r : reports()) {
            if (r.first == code) {
                return true;
            }
        }
        return false;
    }
};

// ---- Marker scanner and segment readers -------------------------------------------

TEST_F(ReadJPEG, MarkerScanner) {
    // Each case gives the marker returned and the status left behind. Stray bytes skipped on the
    // way to a marker give the warning 13, while FF 01 is passed over with status 1. If there is
    // no marker to return, the result is 0 and the status negative: -11 when the bytes run out,
    // -13 when something else stands where a marker is expected.
    struct Case {
        std::vector<uint8_t> bytes;
        bool expect; // expect marker instead of next marker
        uint32_t marker;
        int status;
    } cases[] = {
        {{0x12, 0x34, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xD8}, false, 0xFFD8, 13},
        {{0xFF, 0xD8}, false, 0xFFD8, 1},
        {{0xFF, 0x01, 0xFF, 0xC0}, false, 0xFFC0, 1},
        {{0x00, 0xD8}, true, 0, -13},
        {{}, true, 0, -11},
        {{0xFF, 0x00}, true, 0, -13},
        {{0x12}, false, 0, -11},
    };
    for (const Case& c : cases) {
        ByteArrayInputStorage s(c.bytes.data(), int(c.bytes.size()));
        RstJPEGMarkerScanner scanner;
        uint32_t m = c.expect ? scanner.expect_marker(s) : scanner.next_marker(s);
        EXPECT_EQ(m, c.marker);
        EXPECT_EQ(scanner.status, c.status);
    }
}

// Builds a quantisation segment from its length field on, without the marker, holding one table
// for Tq 0. The length is written as asked while the table is complete in either precision, so a
// caller can make the two disagree. Entries run from 1 to 64 for 8 bits; for pq 1 each is the pair
// 00 10, high byte first, which reads as 16.
std::vector<uint8_t> dqt_bytes(int length, int pq = 0) {
    std::vector<uint8_t> b{uint8_t(length >> 8), uint8_t(length), uint8_t(pq << 4)};
    for (int k = 0; k < 64 * (pq ? 2 : 1); ++k) {
        b.push_back(pq ? (k % 2 ? 0x10 : 0x00) : uint8_t(k + 1));
    }
    b.push_back(0xFF); // what follows the segment
    b.push_back(0xD9);
    return b;
}

TEST_F(ReadJPEG, QuantisationSegments) {
    // The right length is 2 for the field itself, 1 for Pq and Tq and 64 for the entries, so 67.
    // One byte less or more must make the read fail.
    for (int length : {66, 67, 68}) {
        std::vector<uint8_t> b = dqt_bytes(length);
        ByteArrayInputStorage s(b.data(), int(b.size()));
        RstReadJPEGMarkerQuantizationTableArray a;
        EXPECT_EQ(a.read(s), length == 67) << length;
    }
    // Two-byte entries double the table: 2 + 1 + 128 = 131.
    std::vector<uint8_t> wide = dqt_bytes(131, 1);
    ByteArrayInputStorage s16(wide.data(), int(wide.size()));
    RstReadJPEGMarkerQuantizationTableArray a16;
    ASSERT_TRUE(a16.read(s16));
    EXPECT_EQ(a16.tables()->operator[](0)->values()[0], 16u);

    // Two segments for Tq 0: the later wins.
    std::vector<uint8_t> first = dqt_bytes(67), second = dqt_bytes(67);
    // Index 3 is the first entry, after two length bytes and the Pq/Tq byte, so the tables differ
    // there: 1 in the first, 99 in the second.
    second[3] = 99;
    // Drops the trailing FF D9, so that the second read() starts right at the second length field.
    first.resize(first.size() - 2);
    first.insert(first.end(), second.begin(), second.end());
    ByteArrayInputStorage s2(first.data(), int(first.size()));
    RstReadJPEGMarkerQuantizationTableArray two;
    ASSERT_TRUE(two.read(s2));
    ASSERT_TRUE(two.read(s2));
    EXPECT_EQ((*two.tables())[0]->values()[0], 99u);
}

TEST_F(ReadJPEG, HuffmanSegmentsFillTheirSlots) {
    std::vector<uint8_t> b{0x00, 0x00};
    // The high nibble is the table class and the low one the destination: AC 1, DC 1, then DC 5,
    // which lies above the 0 to 3 that JPEG allows. The segment must still be accepted, with slot
    // 0 of both classes left empty. Each table has a single code of length 1, for symbol 7.
    for (uint8_t tcth : {0x11, 0x01, 0x05}) {
        b.push_back(tcth);
        for (int i = 0; i < 16; ++i) {
            b.push_back(i == 0 ? 1 : 0);
        }
        b.push_back(7);
    }
    // The length counts its own two bytes but no marker, so it equals the vector's size: 2 + 3 *
    // (1 + 16 + 1) = 56, which fits the low byte.
    b[1] = uint8_t(b.size());
    ByteArrayInputStorage s(b.data(), int(b.size()));
    RstReadJPEGMarkerHuffmanTableArray a;
    ASSERT_TRUE(a.read(s));
    EXPECT_TRUE((*a.ac_tables())[1]);
    EXPECT_TRUE((*a.dc_tables())[1]);
    EXPECT_FALSE((*a.ac_tables())[0]);
    EXPECT_FALSE((*a.dc_tables())[0]);
}

TEST_F(ReadJPEG, FrameHeaders) {
    // Reads a frame header of 10 lines by 20 samples and returns whether it was accepted, with the
    // packed sampling factors or 0. Components missing from sampling get 0x11. extra_length
    // changes only the length field, not the bytes that follow.
    auto frame = [](int p, int nf, std::vector<uint8_t> sampling, int extra_length = 0) {
        std::vector<uint8_t> b{
            0, uint8_t(8 + 3 * nf + extra_length), uint8_t(p), 0, 10, 0, 20, uint8_t(nf)};
        for (int i = 0; i < nf; ++i) {
            b.insert(b.end(),
                     {uint8_t(i + 1), i < int(sampling.size()) ? sampling[i] : uint8_t(0x11), 0});
        }
        ByteArrayInputStorage s(b.data(), int(b.size()));
        RstReadJPEGMarkerFrameHeader f;
        bool ok = f.read(s, 0xFFC0);
        return std::make_pair(ok, ok ? f.sampling_factors() : 0u);
    };
    EXPECT_FALSE(frame(16, 3, {}).first);
    EXPECT_FALSE(frame(8, 0, {}).first);
    EXPECT_FALSE(frame(8, 5, {}).first);
    EXPECT_TRUE(frame(12, 3, {}).first);
    EXPECT_FALSE(frame(8, 3, {}, 1).first) << "length not 8 + 3 Nf";
    EXPECT_FALSE(frame(8, 3, {0x02, 0x11, 0x11}).first) << "factor 0";
    EXPECT_FALSE(frame(8, 3, {0x51, 0x11, 0x11}).first) << "factor 5";
    // The upper half of the packed word follows the horizontal factors and the lower half the
    // vertical ones. A first component of 2 against 1 gives 1220 and equal factors give 1110, so
    // 0x21 (twice across, once down) becomes 0x12201110.
    EXPECT_EQ(frame(8, 3, {0x22, 0x11, 0x11}).second, 0x12201220u);
    EXPECT_EQ(frame(8, 3, {0x21, 0x11, 0x11}).second, 0x12201110u);
    // A lone component has nothing to be subsampled against, so its 0x22 is reported as equal
    // factors.
    EXPECT_EQ(frame(8, 1, {0x22}).second, 0x11101110u);
}

TEST_F(ReadJPEG, ScanHeaders) {
    // The bytes start at the length field, which is 6 + 2 * Ns: 8 for one component, 16 for five.
    // The Ns 5 case therefore has a consistent length and can fail only on its count.
    auto scan = [](std::vector<uint8_t> b) {
        ByteArrayInputStorage s(b.data(), int(b.size()));
        RstReadJPEGMarkerScanHeader h;
        return h.read(s);
    };
    EXPECT_TRUE(scan({0, 8, 1, 1, 0x00, 0, 63, 0x00}));
    EXPECT_FALSE(scan({0, 8, 1, 1, 0x40, 0, 63, 0x00})) << "Td 4";
    EXPECT_FALSE(scan({0, 8, 1, 1, 0x00, 2, 1, 0x00})) << "Ss above Se";
    EXPECT_FALSE(scan({0, 8, 1, 1, 0x00, 0, 63, 0xE0})) << "Ah 14";
    EXPECT_FALSE(scan({0, 16, 5, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 0, 63, 0})) << "Ns 5";
}

// ---- Header readers -----------------------------------------------------------------

std::vector<uint8_t> with_apps(std::vector<std::vector<uint8_t>> payloads, int comps = 3) {
    std::vector<Segment> s = split(jpegread::encoded(40, 30, comps, 2));
    size_t at = 0;
    for (auto& p : payloads) {
        // The first letter picks the marker: G3FAX payloads go into APP1 and the others into APP0.
        // A payload must therefore hold at least one byte.
        uint8_t marker = p[0] == 'G' ? 0xE1 : 0xE0;
        // Advancing the position keeps the payloads in the order given, ahead of the encoder's own
        // segments.
        s.insert(s.begin() + long(at++), Segment{marker, body(p)});
    }
    return join(s);
}

// After the identifier come the version, here 1.2, the density unit and the two densities. Unit 2
// means dots per centimetre, so 118 * 2.54 = 299.7, which the reader is expected to round to 300.
const std::vector<uint8_t> kJfif118 = {'J', 'F', 'I', 'F', 0, 1, 2, 2, 0, 118, 0, 118, 0, 0};
const std::vector<uint8_t> kJfifV2 = {'J', 'F', 'I', 'F', 0, 2, 0, 1, 0, 72, 0, 72, 0, 0};
// The two bytes after the identifier's zero hold the year, 0x07CA = 1994, and the next two the
// resolution, 200. kFax93 differs only in its year, 0x07C9 = 1993.
const std::vector<uint8_t> kFax94 = {'G', '3', 'F', 'A', 'X', 0, 0x07, 0xCA, 0, 200};
const std::vector<uint8_t> kFax93 = {'G', '3', 'F', 'A', 'X', 0, 0x07, 0xC9, 0, 200};

// Returns the header chosen for the bytes, or null, and the caller owns it. The storage is gone
// once this returns, so tests may use only what the header has already parsed.
RstReadJPEGHeader* probe(const std::vector<uint8_t>& bytes) {
    ByteArrayInputStorage s(bytes.data(), int(bytes.size()));
    RstReadJPEGHeader* h = RstReadJPEG::private_header(&s);
    if (h) {
        EXPECT_EQ(s.tell(), 0) << "the probe puts the storage back";
    }
    return h;
}

TEST_F(ReadJPEG, PrivateHeaderPicksTheVariant) {
    std::unique_ptr<RstReadJPEGHeader> jfif(probe(with_apps({kJfif118})));
    ASSERT_TRUE(dynamic_cast<RstReadJFIFHeader*>(jfif.get()));
    EXPECT_EQ(jfif->x_resolution(), 300);
    EXPECT_EQ(jfif->y_resolution(), 300);
    EXPECT_EQ(jfif->header().width, 40);
    EXPECT_EQ(jfif->header().height, 30);
    EXPECT_EQ(jfif->header().samples, 3);
    EXPECT_EQ(jfif->header().encoding_form, 4);
    EXPECT_EQ(jfif->header().color_type, rst_color_type_ycbcr());

    std::unique_ptr<RstReadJPEGHeader> v2(probe(with_apps({kJfifV2})));
    ASSERT_TRUE(v2);
    // Major version 2 is not taken as JFIF, but the stream is still readable, so the plain header
    // is the fallback.
    EXPECT_FALSE(dynamic_cast<RstReadJFIFHeader*>(v2.get()));
    EXPECT_FALSE(dynamic_cast<RstReadJPEGFaxHeader*>(v2.get()));

    // With both identifiers present JFIF wins over fax.
    std::unique_ptr<RstReadJPEGHeader> both(probe(with_apps({kJfif118, kFax94})));
    EXPECT_TRUE(dynamic_cast<RstReadJFIFHeader*>(both.get()));

    std::unique_ptr<RstReadJPEGHeader> fax(probe(with_apps({kFax94})));
    ASSERT_TRUE(dynamic_cast<RstReadJPEGFaxHeader*>(fax.get()));
    EXPECT_EQ(fax->x_resolution(), 200);
    EXPECT_EQ(fax->data_color_type(), rst_color_type_itulab());
    // The fax colour type depends on the component count: ITULAB for three, L* for one.
    std::unique_ptr<RstReadJPEGHeader> fax1(probe(with_apps({kFax94}, 1)));
    EXPECT_EQ(fax1->data_color_type(), rst_color_type_lstar());

    std::unique_ptr<RstReadJPEGHeader> old(probe(with_apps({kFax93})));
    ASSERT_TRUE(old);
    EXPECT_FALSE(dynamic_cast<RstReadJPEGFaxHeader*>(old.get()));
    // The 200 in the payload is ignored along with the unrecognised year, so the resolution stays
    // unknown.
    EXPECT_EQ(old->x_resolution(), 0);

    // Identifiers longer than the segment's data never match.
    std::unique_ptr<RstReadJPEGHeader> shorty(probe(with_apps({{'J', 'F', 'I'}})));
    ASSERT_TRUE(shorty);
    EXPECT_FALSE(dynamic_cast<RstReadJFIFHeader*>(shorty.get()));
    EXPECT_TRUE(reports().empty() || !reported(-12));
}

TEST_F(ReadJPEG, HeaderStatuses) {
    const std::vector<uint8_t> not_jpeg = {0x89, 'P', 'N', 'G', 0, 0, 0, 0};
    EXPECT_EQ(probe(not_jpeg), nullptr);
    EXPECT_TRUE(reports().empty()) << "not JPEG is never reported";

    // Tables only, as a TIFF JPEGTables field holds them.
    std::vector<Segment> s = split(jpegread::encoded(16, 16, 1, 0));
    std::vector<Segment> tables{s[find(s, 0xDB)], s[find(s, 0xC4)]};
    std::vector<uint8_t> only = join(tables);
    ByteArrayInputStorage st(only.data(), int(only.size()));
    RstReadJPEGHeader h(&st, true);
    // A stream without a frame header is no error here; the size simply stays 0.
    EXPECT_EQ(h.status(), 1);
    EXPECT_EQ(h.header().width, 0);
    EXPECT_EQ(h.header().height, 0);

    // DAC before SOS: broken, reported by the header check.
    std::vector<Segment> dac = s;
    dac.insert(dac.begin() + find(dac, 0xDA), Segment{0xCC, body({0x00, 0x01})});
    EXPECT_EQ(probe(join(dac)), nullptr);
    EXPECT_TRUE(reported(-13));

    // A frame whose Tq names no table is broken too.
    std::vector<Segment> tq = s;
    // The body starts with its two length bytes. P, Y, X and Nf take indices 2 to 7, then the
    // component's identifier and sampling factors 8 and 9, which leaves Tq at 10.
    tq[find(tq, 0xC0)].body[10] = 2;
    std::vector<uint8_t> tq_bytes = join(tq);
    ByteArrayInputStorage st3(tq_bytes.data(), int(tq_bytes.size()));
    // The probe returns null for a broken stream, as with the DAC above, so the header is built
    // directly to get at its status.
    RstReadJPEGHeader broken(&st3, true);
    EXPECT_EQ(broken.status(), -13);

    // A JPGn marker is a warning.
    std::vector<Segment> jpg = s;
    jpg.insert(jpg.begin(), Segment{0xF3, {}});
    std::unique_ptr<RstReadJPEGHeader> warned(probe(join(jpg)));
    ASSERT_TRUE(warned);
    // Positive values above 1 are warnings, so the probe still hands out the header, unlike with
    // the negative -13.
    EXPECT_EQ(warned->status(), 14);
}

TEST_F(ReadJPEG, CreateOptionTakesMissingTablesFromTheDefault) {
    std::vector<Segment> s = split(jpegread::encoded(16, 16, 1, 0));
    std::vector<Segment> no_dht = s;
    // Only the Huffman segment goes; the quantisation segment stays, so one stream tests both a
    // borrowed table and its own.
    no_dht.erase(no_dht.begin() + find(no_dht, 0xC4));
    std::vector<uint8_t> bytes = join(no_dht);
    ByteArrayInputStorage st(bytes.data(), int(bytes.size()));
    RstReadJPEGHeader h(&st, false);
    ASSERT_EQ(h.status(), 1);

    std::vector<uint8_t> full = join(s);
    ByteArrayInputStorage fs(full.data(), int(full.size()));
    RstReadJPEGHeader fh(&fs, true);
    std::unique_ptr<RstJPEGOption> def(fh.create_option(nullptr));
    ASSERT_TRUE(def);
    std::unique_ptr<RstJPEGOption> o(h.create_option(def.get()));
    ASSERT_TRUE(o && o->tables);
    // Comparing pointers shows that the Huffman tables are shared with the default and not
    // rebuilt.
    EXPECT_EQ(o->tables->dc_tables[0].get(), def->tables->dc_tables[0].get());
    EXPECT_EQ(o->tables->ac_tables[0].get(), def->tables->ac_tables[0].get());
    // Both streams carry the same quantisation values, so only the pointer can tell that this
    // table came from the stream itself.
    EXPECT_NE(o->tables->qtables[0].get(), def->tables->qtables[0].get());

    std::unique_ptr<RstJPEGOption> bare(h.create_option(nullptr));
    ASSERT_TRUE(bare && bare->tables);
    // Without a default the missing Huffman tables leave an empty array, not an array of null
    // slots.
    EXPECT_EQ(bare->tables->dc_tables.size(), 0);
}

// ---- The reader node --------------------------------------------------------------

TEST_F(ReadJPEG, AbbreviatedStreamUsesAnotherHeadersTables) {
    std::vector<uint8_t> full = jpegread::encoded(40, 24, 3, 2);
    jpegread::Decoded want = jpegread::decode(full);
    ASSERT_EQ(want.failure, 1);

    std::vector<Segment> s = split(full);
    std::vector<Segment> abbreviated;
    for (const Segment& seg : s) {
        if (seg.marker != 0xDB && seg.marker != 0xC4) {
            abbreviated.push_back(seg);
        }
    }
    std::vector<uint8_t> bytes = join(abbreviated);
    // This failure shows that the later success must come from the tables in the option.
    EXPECT_NE(jpegread::decode(bytes).failure, 1) << "no tables of its own";

    ByteArrayInputStorage fs(full.data(), int(full.size()));
    RstReadJPEGHeader tables(&fs, true);
    std::unique_ptr<RstJPEGOption> option(tables.create_option(nullptr));
    ASSERT_TRUE(option);
    RstReadJPEG23Option read_option;
    // Assigns just the base part, which holds the tables, and leaves the reader's own fields at
    // their defaults.
    static_cast<RstJPEGOption&>(read_option) = *option;
    jpegread::Decoded got = jpegread::decode(bytes, &read_option);
    EXPECT_EQ(got.failure, 1);
    EXPECT_EQ(got.pixels, want.pixels);
}

TEST_F(ReadJPEG, JfifWriterFilesReadBackWithSizeAndResolution) {
    RstHeader h(123, 45, 8, 3, rst_color_type_rgb());
    std::vector<uint8_t> pixels = jpegtest::make_page(123, 45, 3, 2);
    MemoryOutputStorage mem;
    RstWriteJPEGOption o(300, 300, 80, RST_JPEG_SAMPLING_420);
    ASSERT_EQ(jpegtest::drive(RstWriteJFIF::create(jpegtest::raster(pixels, h), &mem, &o, 0)), 1);
    std::vector<uint8_t> bytes = jpegtest::storage_bytes(mem);
    std::unique_ptr<RstReadJPEGHeader> header(probe(bytes));
    ASSERT_TRUE(dynamic_cast<RstReadJFIFHeader*>(header.get()));
    EXPECT_EQ(header->x_resolution(), 300);
    EXPECT_EQ(header->header().width, 123);
    EXPECT_EQ(header->header().height, 45);
    jpegread::Decoded d = jpegread::decode(bytes);
    EXPECT_EQ(d.failure, 1);
    EXPECT_EQ(d.width, 123);
    EXPECT_EQ(d.height, 45);
    EXPECT_EQ(d.color_type, rst_color_type_ycbcr());
    // The reader delivers YCbCr although RGB was written, so the pixels are converted first. 4:2:0
    // at quality 80 loses detail, hence a PSNR limit instead of equality.
    EXPECT_GT(jpegtest::psnr(jpegread::ycbcr_to_rgb(d.pixels), pixels), 30.0);
}

// ---- The bridge -------------------------------------------------------------------

// A process delivering the bytes of a storage as code lines, telling when
// it is ended.
class CodeProcess : public RstReadDecorator {
public:
    CodeProcess(RstRoot* input, bool* ended) : RstReadDecorator(input), ended_(ended) {}
    // Writes through the pointer on destruction, so the flag must outlive the process.
    ~CodeProcess() override { *ended_ = true; }

private:
    bool* ended_;
};

// Puts a CodeProcess over the code reader, so the bridge receives a process and not the storage
// beneath it. Both the storage and the flag belong to the caller and must outlive the process.
RstProcess* code_process(InputStorage* s, bool* ended) {
    RstRoot* code = RstReadCode::create(s, RstHeader(), false);
    RstInputGuard guard(code);
    return static_cast<RstProcess*>(rst_create_end(new CodeProcess(code, ended), guard));
}

TEST_F(ReadJPEG, BridgeDecodesWhatAProcessDelivers) {
    std::vector<uint8_t> jpeg = jpegread::encoded(50, 20, 3, 1);
    jpegread::Decoded want = jpegread::decode(jpeg);
    ByteArrayInputStorage s(jpeg.data(), int(jpeg.size()));
    bool ended = false;
    RstProcess* p = code_process(&s, &ended);
    ASSERT_TRUE(p);
    RstNodePtr node(rst_read_process_bridge_default(p));
    ASSERT_TRUE(node);
    // The process is gone before the first line is read, so the node has to work without it from
    // here on.
    EXPECT_TRUE(ended) << "the process is ended once read";
    RstHeader h(*node.get());
    EXPECT_EQ(h.width, 50);
    RstRead* r = node.as<RstRead>();
    std::vector<uint8_t> got, line(size_t(r->line_bytes()));
    while (r->read(line.data()) > 0) {
        // A line of 50 pixels with 3 samples is 150 bytes. Cutting there keeps any padding that
        // line_bytes() may include out of the comparison.
        got.insert(got.end(), line.begin(), line.begin() + 150);
    }
    EXPECT_EQ(got, want.pixels);
}

TEST_F(ReadJPEG, BridgeWithoutProcessIsRefused) {
    EXPECT_EQ(rst_read_process_bridge_default(nullptr), nullptr);
    ASSERT_FALSE(reports().empty());
    EXPECT_EQ(reports().back().first, -2);
}

TEST_F(ReadJPEG, BridgeOverBytesThatAreNotJPEG) {
    // No byte is 0xFF, so no marker can be found anywhere.
    std::vector<uint8_t> junk(300, 0x42);
    ByteArrayInputStorage s(junk.data(), int(junk.size()));
    bool ended = false;
    RstProcess* p = code_process(&s, &ended);
    EXPECT_EQ(rst_read_process_bridge_default(p), nullptr);
    // The bridge ends the process on failure too, so the caller must not end it again.
    EXPECT_TRUE(ended);
    ASSERT_FALSE(reports().empty());
    EXPECT_EQ(reports().back().first, -1);
    EXPECT_EQ(reports().back().second, "rst_create_end()");
}

} // namespace
