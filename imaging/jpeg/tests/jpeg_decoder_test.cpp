// The engine's decoder on hand-made streams: refusals of bad headers and
// tables, the colour kinds that application segments choose, restarts,
// truncation and the height given by DNL.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "imaging/color/ycbcr_rgb_kernels.h"
#include "imaging/core/color_type.h"
#include "imaging/jpeg/jpeg_decoder.h"
#include "imaging/jpeg/tests/jpeg_read_support.h"

namespace {

using jpegread::body;
using jpegread::encoded;
using jpegread::find;
using jpegread::join;
using jpegread::run_engine;
using jpegread::Segment;
using jpegread::split;

// A valid 32x24 stream cut into segments, which the tests then damage in one place. Kind 0 is
// 4:4:4, 1 is 4:2:2 and 2 is 4:2:0.
std::vector<Segment> base_segments(int comps = 3, int kind = 2) {
    return split(encoded(32, 24, comps, kind));
}

// The new segment goes to the front of the list, so the decoder meets it before the tables and the
// frame header.
std::vector<uint8_t> with_app(const std::vector<uint8_t>& payload, uint8_t marker = 0xE0,
                              int comps = 3) {
    std::vector<Segment> s = base_segments(comps);
    s.insert(s.begin(), Segment{marker, body(payload)});
    return join(s);
}

// Builds the payload without its length, which body() puts in front. The density is used for both
// directions, high byte first: 118 becomes 0, 118. The closing zeros declare a thumbnail of no
// size.
std::vector<uint8_t> jfif(int major, int units, int density) {
    return {'J',
            'F',
            'I',
            'F',
            0,
            uint8_t(major),
            2,
            uint8_t(units),
            uint8_t(density >> 8),
            uint8_t(density),
            uint8_t(density >> 8),
            uint8_t(density),
            0,
            0};
}

// The version is stored high byte first: 1994 becomes 7, 202 and 1993 becomes 7, 201, so the two
// streams differ in a single byte.
std::vector<uint8_t> g3fax(int version) {
    return {'G', '3', 'F', 'A', 'X', 0, uint8_t(version >> 8), uint8_t(version), 0, 200};
}

TEST(JPEGDecoder, DecodesOurOwnStreams) {
    for (int comps : {1, 3}) {
        for (int kind : {0, 1, 2}) {
            jpegread::EngineRun r = run_engine(encoded(45, 37, comps, kind));
            EXPECT_EQ(r.start, 1);
            EXPECT_EQ(r.lines, 1);
            EXPECT_EQ(r.delivered, 37);
            EXPECT_EQ(r.output_bpp, 8 * comps);
            EXPECT_EQ(r.image_kind, comps == 1 ? RST_JPEG_KIND_GRAY : RST_JPEG_KIND_YCBCR);
        }
    }
}

// The RGB lines of 4:2:2 and 4:2:0 come from the planes with each chroma
// line's offsets worked out once: byte for byte the YCbCr lines through the
// table form of the conversion at every width from 1 to 64 (odd ones end
// with a chroma sample that covers one pixel) and heights that leave the
// last chroma line one line and the last MCU row partial, over several
// MCU rows.
TEST(JPEGDecoder, HalfWidthChromaToRgbEqualsTheTableForm) {
    for (int kind : {1, 2}) {
        for (int width = 1; width <= 64; ++width) {
            for (int height : {1, 7, 17, 35}) {
                SCOPED_TRACE((kind == 2 ? "4:2:0 " : "4:2:2 ") + std::to_string(width) + "x" +
                             std::to_string(height));
                const std::vector<uint8_t> jpeg = encoded(width, height, 3, kind, 90);
                const jpegread::Decoded ycc = jpegread::decode(jpeg);
                const jpegread::Decoded rgb = jpegread::decode_to_rgb(jpeg);
                ASSERT_EQ(ycc.failure, 1);
                ASSERT_EQ(rgb.failure, 1);
                ASSERT_EQ(rgb.color_type, rst_color_type_rgb());
                ASSERT_EQ(ycc.pixels.size(), size_t(width) * size_t(height) * 3);
                // The YCbCr decode of the same stream is converted by the portable table form to
                // give the expected RGB, so a mismatch points at the direct conversion and not at
                // the entropy decoding or the transform.
                std::vector<uint8_t> want(ycc.pixels.size());
                rst_ycbcr_interleaved_to_rgb_portable(ycc.pixels.data(), want.data(),
                                                      want.size() / 3);
                ASSERT_EQ(rgb.pixels, want);
            }
        }
    }
}

// Each case damages a fresh copy of the valid stream in one place, so the expected code belongs to
// that damage. A segment body begins with its two length bytes; in the frame header byte 2 is
// therefore the precision, 3 and 4 the height, 5 and 6 the width, 7 the component count, and 8 to
// 10 the first component's identifier, sampling and quantiser table.
TEST(JPEGDecoder, RefusedStreams) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int start;
    };
    std::vector<Case> cases;
    cases.push_back({"FF D9 first", {0xFF, 0xD9, 0xFF, 0xD8}, RST_JPEG_E_NOT_JPEG});
    cases.push_back({"00 first", {0x00, 0xD8, 0xFF, 0xD8}, RST_JPEG_E_NOT_JPEG});
    {
        auto s = base_segments();
        s[find(s, 0xC0)].marker = 0xC1;
        cases.push_back({"SOF1", join(s), RST_JPEG_E_MARKER});
    }
    {
        auto s = base_segments();
        s[find(s, 0xC0)].body[2] = 12;
        cases.push_back({"12-bit", join(s), RST_JPEG_E_DATA});
    }
    {
        auto s = base_segments();
        // The high half of this byte is the table's precision and the low half its number, so 0x10
        // announces 16-bit entries for table 0, which a baseline frame may not use.
        s[find(s, 0xDB)].body[2] = 0x10;
        cases.push_back({"DQT Pq 1", join(s), RST_JPEG_E_DATA});
    }
    {
        auto s = base_segments();
        s[find(s, 0xC0)].body[1] += 1; // length not 8 + 3 Nf
        cases.push_back({"frame length", join(s), RST_JPEG_E_DATA});
    }
    {
        auto s = base_segments();
        // H sits in the high half of the byte and V in the low half: 0x02 is H 0 with V 2, and
        // 0x52 in the next case is H 5 with V 2.
        s[find(s, 0xC0)].body[9] = 0x02; // H of component 0 becomes 0
        cases.push_back({"sampling factor 0", join(s), RST_JPEG_E_DATA});
    }
    {
        auto s = base_segments();
        s[find(s, 0xC0)].body[9] = 0x52; // H 5
        cases.push_back({"sampling factor 5", join(s), RST_JPEG_E_DATA});
    }
    {
        auto s = base_segments();
        s[find(s, 0xC0)].body[10] = 3; // Tq of component 0 names no table
        cases.push_back({"Tq without table", join(s), RST_JPEG_E_DATA});
    }
    {
        auto s = base_segments();
        s[find(s, 0xDA)].body[2] = 2; // Ns differs from the frame's count
        cases.push_back({"baseline Ns", join(s), RST_JPEG_E_DATA});
    }
    {
        auto s = base_segments();
        // In the scan header byte 2 is the component count, 3 the first identifier and 4 its table
        // pair, DC in the high half and AC in the low half. 0x30 thus names DC table 3 with AC
        // table 0.
        s[find(s, 0xDA)].body[4] = 0x30; // DC table 3: never defined
        cases.push_back({"missing DC table", join(s), RST_JPEG_E_DATA});
    }
    {
        // Three codes of length 1 cannot exist.
        auto s = base_segments();
        std::vector<uint8_t> t{0x00, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3};
        // Placed just before the scan, the bad table comes after the valid ones, so the refusal
        // must come from reading this segment and not from a table that is absent.
        s.insert(s.begin() + find(s, 0xDA), Segment{0xC4, body(t)});
        cases.push_back({"DHT overflow", join(s), RST_JPEG_E_DATA});
    }
    {
        // A DC symbol of 16 is outside the DC symbol space.
        auto s = base_segments();
        // The sixteen counts after the class byte hold a single 1 at length 2, so the code lengths
        // are valid and only the symbol value 16 is left to object to.
        std::vector<uint8_t> t{0x00, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16};
        s.insert(s.begin() + find(s, 0xDA), Segment{0xC4, body(t)});
        cases.push_back({"DHT symbol space", join(s), RST_JPEG_E_DATA});
    }
    {
        auto s = base_segments();
        // A restart interval takes two bytes of payload; three make the segment length 5 where it
        // has to be 4.
        s.insert(s.begin(), Segment{0xDD, body({0, 1, 0})});
        cases.push_back({"DRI length", join(s), RST_JPEG_E_DATA});
    }
    {
        auto s = base_segments();
        // The scan segment's body also holds the entropy-coded data, so erasing it leaves the end
        // marker directly after the tables.
        s.erase(s.begin() + find(s, 0xDA));
        cases.push_back({"EOI before SOS", join(s), RST_JPEG_E_MARKER});
    }
    {
        auto s = base_segments();
        s.insert(s.begin() + find(s, 0xDA), Segment{0xC8, body({})});
        cases.push_back({"JPG marker", join(s), RST_JPEG_E_MARKER});
    }
    {
        auto s = base_segments();
        // The length is written by hand because body() would work out a right one. A length counts
        // its own two bytes, so 1 is below the smallest possible value.
        s.insert(s.begin(), Segment{0xFE, {0x00, 0x01}});
        cases.push_back({"segment length 1", join(s), RST_JPEG_E_DATA});
    }
    cases.push_back({"JFIF units 3", with_app(jfif(1, 3, 72)), RST_JPEG_E_DATA});
    cases.push_back({"JFXX 0x12", with_app({'J', 'F', 'X', 'X', 0, 0x12}), RST_JPEG_E_NOT_JPEG});
    for (const Case& c : cases) {
        EXPECT_EQ(run_engine(c.bytes).start, c.start) << c.name;
    }
}

// Frame and scan header are rebuilt with the same count, 1x1 sampling and table 0 throughout, so
// that a mismatch between the two headers cannot be what fails the start.
TEST(JPEGDecoder, ComponentCountsTwoAndFourFailTheStart) {
    for (int nf : {2, 4}) {
        auto s = base_segments(3, 0);
        std::vector<uint8_t> sof{8, 0, 24, 0, 32, uint8_t(nf)};
        std::vector<uint8_t> sos{uint8_t(nf)};
        for (int i = 0; i < nf; ++i) {
            sof.insert(sof.end(), {uint8_t(i), 0x11, 0});
            sos.insert(sos.end(), {uint8_t(i), 0x00});
        }
        sos.insert(sos.end(), {0, 63, 0});
        s[find(s, 0xC0)].body = body(sof);
        std::vector<uint8_t> data(s[find(s, 0xDA)].body.begin() + 10, s[find(s, 0xDA)].body.end());
        std::vector<uint8_t> scan = body(sos);
        scan.insert(scan.end(), data.begin(), data.end());
        s[find(s, 0xDA)].body = scan;
        EXPECT_EQ(run_engine(join(s)).start, RST_JPEG_E_DATA) << nf;
    }
}

// The G3FAX segment chooses the Lab kinds only with version 1994; with 1993 the stream falls back
// to YCbCr or gray. The accepted mask is tested too: a G3FAX stream is not a JPEG to a caller that
// admits JFIF alone. A JFIF segment too short to hold its name does no harm.
TEST(JPEGDecoder, ApplicationSegmentsChooseTheColourKind) {
    struct Case {
        std::vector<uint8_t> bytes;
        int32_t accepted;
        int start, image_kind;
    } cases[] = {
        {with_app(g3fax(1994), 0xE1, 3), 0xFFFF, 1, RST_JPEG_KIND_ITULAB},
        {with_app(g3fax(1994), 0xE1, 1), 0xFFFF, 1, RST_JPEG_KIND_LSTAR},
        {with_app(g3fax(1993), 0xE1, 3), 0xFFFF, 1, RST_JPEG_KIND_YCBCR},
        {with_app(g3fax(1993), 0xE1, 1), 0xFFFF, 1, RST_JPEG_KIND_GRAY},
        {with_app(g3fax(1994), 0xE1, 3), RST_JPEG_FOUND_JFIF, RST_JPEG_E_NOT_JPEG, 0},
        {with_app(jfif(1, 0, 72)), 0xFFFF, 1, RST_JPEG_KIND_YCBCR},
        {with_app(jfif(1, 2, 118)), 0xFFFF, 1, RST_JPEG_KIND_YCBCR},
        {with_app(jfif(2, 1, 72)), 0xFFFF, 1, RST_JPEG_KIND_YCBCR},
        {with_app({'J', 'F'}), 0xFFFF, 1, RST_JPEG_KIND_YCBCR},
    };
    for (const Case& c : cases) {
        jpegread::EngineRun r = run_engine(c.bytes, 1, false, c.accepted, false);
        EXPECT_EQ(r.start, c.start);
        // A refused start has no kinds to compare, so the 0 in the refused row is a filler.
        if (c.start == 1) {
            EXPECT_EQ(r.image_kind, c.image_kind);
            EXPECT_EQ(r.output_kind, c.image_kind) << "the request does not convert";
        }
    }
}

// Three components are RGB where libjpeg takes them for RGB: no JFIF
// segment, and Adobe's transform 0, or without an Adobe segment the
// identifiers R, G, B. A colour-fax segment keeps them ITU Lab, and one
// component stays gray whatever the segments say.
TEST(JPEGDecoder, RgbFramesAreToldAsLibjpegTellsThem) {
    const std::vector<uint8_t> plain = join(base_segments());
    const std::vector<uint8_t> rgb_ids = jpegread::with_ids(plain, {'R', 'G', 'B'});
    const auto with = [](const std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& seg) {
        // Offset 2 is right behind the start marker, so of two nested calls the outer one's
        // segment comes first in the stream. The case "Adobe 1 then 0" therefore inserts 0 first
        // and 1 second, and its RGB result shows that the later segment decides.
        return jpegread::insert(jpeg, 2, seg);
    };
    // The payload is 11 bytes, one short of the transform byte at index 11. Such a segment must
    // count as absent, so the identifiers decide: R, G, B give RGB and 1, 2, 3 give YCbCr.
    const std::vector<uint8_t> short_adobe =
        jpegread::segment(0xEE, {'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0});
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int image_kind;
    } cases[] = {
        {"identifiers 1, 2, 3", plain, RST_JPEG_KIND_YCBCR},
        {"identifiers R, G, B", rgb_ids, RST_JPEG_KIND_RGB},
        {"Adobe 0", with(plain, jpegread::adobe(0)), RST_JPEG_KIND_RGB},
        {"Adobe 1 over R, G, B", with(rgb_ids, jpegread::adobe(1)), RST_JPEG_KIND_YCBCR},
        {"Adobe 2 over R, G, B", with(rgb_ids, jpegread::adobe(2)), RST_JPEG_KIND_YCBCR},
        {"Adobe 1 then 0", with(with(plain, jpegread::adobe(0)), jpegread::adobe(1)),
         RST_JPEG_KIND_RGB},
        {"a short Adobe segment over R, G, B", with(rgb_ids, short_adobe), RST_JPEG_KIND_RGB},
        {"a short Adobe segment", with(plain, short_adobe), RST_JPEG_KIND_YCBCR},
        {"JFIF over R, G, B", with(rgb_ids, jpegread::segment(0xE0, jfif(1, 1, 72))),
         RST_JPEG_KIND_YCBCR},
        {"JFIF 2.0 and Adobe 0",
         with(with(plain, jpegread::adobe(0)), jpegread::segment(0xE0, jfif(2, 1, 72))),
         RST_JPEG_KIND_YCBCR},
        {"G3FAX and Adobe 0 over R, G, B",
         with(with(rgb_ids, jpegread::adobe(0)), jpegread::segment(0xE1, g3fax(1994))),
         RST_JPEG_KIND_ITULAB},
        {"gray and Adobe 0", with(join(base_segments(1)), jpegread::adobe(0)), RST_JPEG_KIND_GRAY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const jpegread::EngineRun colour = run_engine(c.bytes);
        ASSERT_EQ(colour.start, 1);
        EXPECT_EQ(colour.lines, 1);
        EXPECT_EQ(colour.image_kind, c.image_kind);
        EXPECT_EQ(colour.output_kind, c.image_kind);
        // The same stream is run again for luminance alone: the image kind must still report what
        // the stream holds, while the output is 8-bit gray even for RGB and Lab images.
        const jpegread::EngineRun luminance = run_engine(c.bytes, 1, true);
        ASSERT_EQ(luminance.start, 1);
        EXPECT_EQ(luminance.lines, 1);
        EXPECT_EQ(luminance.image_kind, c.image_kind);
        EXPECT_EQ(luminance.output_kind, RST_JPEG_KIND_GRAY);
        EXPECT_EQ(luminance.output_bpp, 8);
    }
}

TEST(JPEGDecoder, LuminanceOnlyAndScales) {
    std::vector<uint8_t> jpeg = encoded(45, 37, 3, 2);
    jpegread::EngineRun y = run_engine(jpeg, 1, true);
    EXPECT_EQ(y.output_kind, RST_JPEG_KIND_GRAY);
    EXPECT_EQ(y.output_bpp, 8);
    EXPECT_EQ(y.delivered, 37);
    for (int s : {2, 4, 8}) {
        jpegread::EngineRun r = run_engine(jpeg, s);
        EXPECT_EQ(r.start, 1);
        // Reduced sizes round up so that a partial box at the edge still gives a pixel: 45x37
        // becomes 23x19 at 1/2, 12x10 at 1/4 and 6x5 at 1/8.
        EXPECT_EQ(r.width, (45 + s - 1) / s);
        EXPECT_EQ(r.delivered, (37 + s - 1) / s);
    }
    EXPECT_EQ(run_engine(jpeg, 3).start, RST_JPEG_E_INVALID);
    auto s = split(jpeg);
    s[find(s, 0xC0)].marker = 0xC2;
    // Byte 1 of the scan header is its length, and Se lies two bytes before its end: for three
    // components the length is 12 and Se is byte 10. A progressive DC scan needs Se 0; left at 63,
    // the scan itself would be invalid and the refusal would say nothing about the scale.
    s[find(s, 0xDA)].body[s[find(s, 0xDA)].body[1] - 2] = 0; // Se 0: a DC scan
    EXPECT_EQ(run_engine(join(s), 2).start, RST_JPEG_E_INVALID) << "progressive at 1/2";
}

// Blocks whose AC coefficients are only passed over (the chroma of a
// luminance-only decode, the luminance at 1/8) take the bits that blocks kept
// whole take: at every reduced scale the luminance of the colour decode is
// the luminance-only decode, for intact streams and for streams whose
// entropy-coded bytes were changed (codes that run past the end of a block,
// codes that no table holds).
TEST(JPEGDecoder, PassedOverBlocksStayInStep) {
    // The fixed seed makes each variant the same from run to run, so the kind and variant numbers
    // in a failure message are enough to find the stream again.
    std::mt19937 rng(23);
    for (int kind : {0, 1, 2}) {
        const std::vector<uint8_t> intact = encoded(96, 64, 3, kind, 90);
        size_t data = 0; // the first byte of entropy-coded data
        for (size_t i = 2; !data && i + 3 < intact.size(); ++i) {
            if (intact[i] == 0xFF && intact[i + 1] == 0xDA) {
                // The length is big-endian and counts its own two bytes, so the data begins that
                // many bytes behind the marker. With a length of 12 that is 14 bytes after the FF.
                data = i + 2 + size_t(intact[i + 2] << 8 | intact[i + 3]);
            }
        }
        ASSERT_GT(data, 0u);
        for (int variant = 0; variant < 160; ++variant) {
            std::vector<uint8_t> jpeg = intact;
            // Variant 0 stays intact; the others draw 1 + variant % 8 positions, so variant 7
            // draws eight and variant 8 draws one.
            for (int i = 0; variant > 0 && i < 1 + variant % 8; ++i) {
                // Leaving out the last two bytes protects the end marker.
                uint8_t& b = jpeg[data + rng() % (jpeg.size() - data - 2)];
                // A byte that is FF, or that follows one, belongs to a marker or to a stuffed FF
                // 00 pair. Such a draw is passed over, and new values stop at FE, so the damage
                // stays within the codes and the marker structure is kept.
                if (b != 0xFF && (&b)[-1] != 0xFF) {
                    b = uint8_t(rng() % 0xFF); // never a marker
                }
            }
            for (int s : {2, 4, 8}) {
                const jpegread::Decoded colour = jpegread::decode_with(jpeg, s, false);
                const jpegread::Decoded luminance = jpegread::decode_with(jpeg, s, true);
                // A damaged stream may stop early, but both decodes must stop at the same place
                // with the same result. A passed-over block that took one bit more or less than a
                // kept one would shift all the codes behind it.
                ASSERT_EQ(colour.lines, luminance.lines) << kind << " " << variant << " 1/" << s;
                EXPECT_EQ(colour.failure, luminance.failure);
                EXPECT_EQ(jpegread::channel0(colour.pixels), luminance.pixels)
                    << "kind " << kind << " variant " << variant << " 1/" << s;
            }
        }
    }
}

TEST(JPEGDecoder, HeightFromDNL) {
    auto s = split(encoded(16, 480, 1, 0));
    // A height of 0 in the frame header means that a DNL segment after the first scan gives it.
    // Without one the start itself must fail, since there is no height to report.
    s[find(s, 0xC0)].body[3] = 0;
    s[find(s, 0xC0)].body[4] = 0;
    std::vector<uint8_t> without = join(s);
    EXPECT_EQ(run_engine(without).start, RST_JPEG_E_DATA) << "no DNL";
    // Appended at the end of the list, the segment follows the scan data. 480 is written as 1,
    // 224.
    s.push_back(Segment{0xDC, body({480 >> 8, 480 & 0xFF})});
    jpegread::EngineRun r = run_engine(join(s));
    EXPECT_EQ(r.start, 1);
    EXPECT_EQ(r.height, 480);
    EXPECT_EQ(r.delivered, 480);
}

TEST(JPEGDecoder, CorruptRestartMarkerFails) {
    std::vector<uint8_t> jpeg = encoded(64, 48, 1, 0);
    // The search runs from the end to the last RST0 and spoils its code byte. Only the first MCU
    // row, 8 lines for a gray image, lies before that marker, so exactly 8 lines arrive and then
    // the failure. Were no marker found, the stream would decode whole and the checks below would
    // fail.
    for (size_t i = jpeg.size() - 2; i > 2; --i) {
        if (jpeg[i - 1] == 0xFF && jpeg[i] == 0xD0) {
            jpeg[i] = 0xC4; // a marker that cannot restart
            break;
        }
    }
    jpegread::EngineRun r = run_engine(jpeg);
    EXPECT_EQ(r.start, 1);
    EXPECT_EQ(r.delivered, 8);
    EXPECT_EQ(r.lines, RST_JPEG_E_DATA);
}

// A stream cut anywhere gives its whole MCU rows and then a failure code,
// never a line of stale samples.
TEST(JPEGDecoder, TruncatedStreams) {
    std::vector<uint8_t> full = encoded(48, 40, 3, 2);
    // 4:2:0 has MCU rows of 16 lines, so 40 lines need 3 of them.
    const int rows = (40 + 15) / 16;
    for (size_t cut = 97; cut < full.size(); cut += 97) {
        std::vector<uint8_t> part(full.begin(), full.begin() + long(cut));
        jpegread::EngineRun r = run_engine(part);
        // Short cuts end inside the headers, so the start cannot succeed; 0 is allowed there
        // beside the negative codes.
        if (r.start != 1) {
            EXPECT_LE(r.start, 0) << cut;
            continue;
        }
        // Delivered lines can only be 0, 16 or 32. A full image would give 40, which is no
        // multiple of 16, so this check also catches a cut stream passed off as complete.
        EXPECT_EQ(r.delivered % 16, 0) << cut;
        EXPECT_LT(r.delivered, rows * 16) << cut;
        EXPECT_LT(r.lines, 0) << cut;
    }
}

TEST(JPEGDecoder, ProgressiveBudgetIsCheckedBeforeAllocating) {
    auto s = split(encoded(16, 16, 3, 0));
    auto& sof = s[find(s, 0xC0)];
    sof.marker = 0xC2;
    // A progressive frame has to keep its coefficients until the last scan. Three full-size
    // components of this frame at two bytes a coefficient come to more than 25 billion bytes, so
    // the start must answer with the memory code.
    sof.body[3] = sof.body[4] = sof.body[5] = sof.body[6] = 0xFF; // 65535 x 65535
    auto& sos = s[find(s, 0xDA)].body;
    sos[sos[1] - 2] = 0; // Se 0
    EXPECT_EQ(run_engine(join(s), 1, false, 0xFFFF, false).start, RST_JPEG_E_NOMEM);
}

TEST(JPEGDecoder, TableHolderLendsItsTables) {
    RstJPEGEngine* holder = rst_jpeg_table_holder_create(nullptr);
    ASSERT_NE(holder, nullptr);
    // The fifteen counts not written are zero, so the table asks for three codes of length 1 where
    // one bit has only two values.
    const uint8_t three_of_one[16] = {3};
    const uint8_t values[3] = {0, 1, 2};
    EXPECT_EQ(rst_jpeg_table_holder_set_huffman(holder, 0, 0, three_of_one, values),
              RST_JPEG_E_DATA);
    EXPECT_EQ(rst_jpeg_table_holder_set_huffman(holder, 0, 16, three_of_one, values),
              RST_JPEG_E_DATA);
    int32_t q[64];
    for (int& v : q) {
        v = 1;
    }
    // The holder must still take a good table after the refusals above, and its destruction must
    // still report 1.
    EXPECT_EQ(rst_jpeg_table_holder_set_qtable(holder, 0, q), 1);
    EXPECT_EQ(rst_jpeg_dec_destroy(holder), 1);
}

} // namespace

namespace {

// Reduced output is the full-size image averaged over s x s boxes, within
// the rounding of the small transforms: chroma of every sampling lands
// where it belongs.
TEST(JPEGDecoder, ScaledOutputIsTheAveragedFullImage) {
    // 96x64 is a multiple of both scales and of the MCU sizes, so each reduced pixel has a full
    // box behind it and no edge padding enters the average.
    for (int kind : {0, 1, 2, 3}) {
        std::vector<uint8_t> jpeg = encoded(96, 64, 3, kind, 90);
        jpegread::Decoded full = jpegread::decode(jpeg);
        ASSERT_EQ(full.failure, 1) << kind;
        for (int s : {2, 4}) {
            jpegread::Decoded small = jpegread::decode_with(jpeg, s, false);
            ASSERT_EQ(small.failure, 1);
            ASSERT_EQ(small.width, 96 / s);
            int worst[3] = {0, 0, 0};
            for (int y = 0; y < small.height; ++y) {
                for (int x = 0; x < small.width; ++x) {
                    for (int c = 0; c < 3; ++c) {
                        int sum = 0;
                        for (int dy = 0; dy < s; ++dy) {
                            for (int dx = 0; dx < s; ++dx) {
                                // Pixel (x, y) of the small image covers the s x s box at (x * s,
                                // y * s). At 1/4, small pixel (5, 2) with dx 1 and dy 3 reads
                                // column 21 of row 11, which is pixel 1077 of the full image.
                                sum += full.pixels[((y * s + dy) * 96 + x * s + dx) * 3 + c];
                            }
                        }
                        // The integer division drops the fraction, so the average can lie almost
                        // one step below the true mean; the limits below have room for that.
                        int d =
                            std::abs(sum / (s * s) - small.pixels[(y * small.width + x) * 3 + c]);
                        worst[c] = d > worst[c] ? d : worst[c];
                    }
                }
            }
            // Luma goes through the reduced transform, which is not a box
            // filter at sharp edges; chroma of a subsampled image is averaged.
            EXPECT_LE(worst[0], 48) << "kind " << kind << " 1/" << s;
            // In 4:4:4 the chroma has as many samples as the luma and is reduced the same way, so
            // the narrow limit holds only for the subsampled kinds.
            if (kind != 0) {
                EXPECT_LE(worst[1], 2) << "kind " << kind << " 1/" << s;
                EXPECT_LE(worst[2], 2) << "kind " << kind << " 1/" << s;
            }
        }
    }
}

} // namespace
