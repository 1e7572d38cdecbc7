// The Sun raster header checks and the reading pipeline's edge cases over
// files written byte by byte here: sizes that wrap in 32 bits, cut maps and
// data, the byte-run-length code, padding and the pad channel of 32 bits.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/core/byte_array_storage.h"
#include "imaging/core/node.h"
#include "imaging/formats/read_sunras.h"
#include "tests/support/imaging/quiet_reports.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The eight words of the header in file order. The defaults make a good file of 4 x 2 pixels at 8
// bits, whose length 8 is 4 x 2 as even lines need no pad. The tests name just the words they
// change, and such initializers must keep the order of the members here.
struct Words {
    uint32_t magic = RstSunrasHeader::MAGIC;
    uint32_t width = 4, height = 2, depth = 8, length = 8, type = 1, map_type = 0, map_length = 0;
};

// Gives the 32 header bytes followed by rest. Nothing compares rest with the length or map_length
// words, which is what lets the tests build cut files and wrong lengths.
Bytes sun_file(const Words& w, const Bytes& rest = {}) {
    Bytes b;
    for (uint32_t v :
         {w.magic, w.width, w.height, w.depth, w.length, w.type, w.map_type, w.map_length}) {
        // The most significant byte goes first: a width of 13 becomes 0, 0, 0, 13. The shift must
        // be signed, as the loop ends when it reaches -8.
        for (int s = 24; s >= 0; s -= 8) {
            b.push_back(uint8_t(v >> s));
        }
    }
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
}

class SunRaster : public codec_test::QuietReports {
protected:
    // The header's status, or 0 when the factory gave none.
    int header_status(const Bytes& bytes) {
        ByteArrayInputStorage storage(bytes.data(), int(bytes.size()));
        RstOwnerPtr<RstSunrasHeader> h(RstReadSunras::private_header(&storage));
        if (h) {
            EXPECT_EQ(storage.tell(), 32); // just behind the header
            return h->status();
        }
        // A null from the factory carries no status, so a header is built directly to learn the
        // reason. It gets a storage of its own that starts at byte 0, since the first one may have
        // been read from already.
        ByteArrayInputStorage again(bytes.data(), int(bytes.size()));
        return RstSunrasHeader(&again).status();
    }
    // Every line the pipeline delivers until a read gives 0.
    std::vector<Bytes> lines(const Bytes& bytes, RstHeader* header = nullptr) {
        // Declared before the pipeline and so destroyed after it: the nodes read from this storage
        // until the last line.
        ByteArrayInputStorage storage(bytes.data(), int(bytes.size()));
        RstNodePtr last(RstReadSunras::create(&storage, nullptr));
        std::vector<Bytes> out;
        // A refused pipeline gives the same empty result as one that delivers no line, and leaves
        // the header argument untouched; the tests tell the cases apart by the reports.
        if (!last) {
            return out;
        }
        auto* reader = dynamic_cast<RstRead*>(last.get());
        if (header) {
            last->header(*header);
        }
        // The 16 spare bytes keep the copy below inside the buffer when a read claims somewhat
        // more than line_bytes. Such a line then comes out too long and fails the comparison, with
        // 0xEE where nothing was written.
        Bytes line(size_t(reader->line_bytes()) + 16, 0xEE);
        // The end of the image (0) and a failure (negative) both stop the loop, so a cut file
        // simply yields fewer lines and its failure has to be looked up in the reports.
        for (int n; (n = reader->read(line.data())) > 0;) {
            out.emplace_back(line.begin(), line.begin() + n);
        }
        return out;
    }
    // Looks for one report among all that have gathered, whatever else was reported and in
    // whatever order; a caller that checks several files must clear the list between them.
    bool reported(int code, const std::string& text) {
        for (const auto& r : reports()) {
            if (r.first == code && r.second == text) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(SunRaster, HeaderChecks) {
    // Each row starts from the header that "plain" shows to be good and changes a few words, so
    // the status can be put down to that change. The 8 zero bytes behind it are the image of the
    // default header.
    auto with = [](auto change) {
        Words w;
        change(w);
        return sun_file(w, Bytes(8, 0));
    };
    struct Case {
        const char* what;
        Bytes bytes;
        int status;
    } cases[] = {
        {"plain", with([](Words&) {}), 1},
        {"width 0", with([](Words& w) { w.width = 0; }), -201},
        {"negative width", with([](Words& w) { w.width = 0x80000000; }), -201},
        {"height 0", with([](Words& w) { w.height = 0; }), -202},
        {"depth 4", with([](Words& w) { w.depth = 4; }), -303},
        {"depth 24, map of one entry", with([](Words& w) {
             // The 3 bytes of map are a whole triple, so the length is not at fault as in the next
             // row; it is the depth of 24 that does not go with a map.
             w.depth = 24;
             w.map_type = 1;
             w.map_length = 3;
         }),
         -13},
        {"map not in triples", with([](Words& w) {
             w.map_type = 1;
             w.map_length = 5;
         }),
         -13},
        {"raw map type with a map", with([](Words& w) {
             // 6 bytes are two whole triples, so the refusal is due to the map type alone.
             w.map_type = 2;
             w.map_length = 6;
         }),
         -13},
        {"map type 1 without a map", with([](Words& w) { w.map_type = 1; }), 1},
        {"type 4", with([](Words& w) { w.type = 4; }), -14},
        {"type 0xFFFF", with([](Words& w) { w.type = 0xFFFF; }), -14},
        // A line of 2^31 bytes or more wraps in 32 bits.
        {"line of 2^31 bytes", with([](Words& w) {
             // 2^29 pixels of 4 bytes make exactly 2^31, one more than a signed 32-bit number
             // holds. The status is the one of a bad width.
             w.width = 0x20000000;
             w.depth = 32;
         }),
         -201},
        {"line just below 2^31", with([](Words& w) {
             // One byte a pixel gives 2^31 - 1, the largest line that fits. It is accepted
             // although a pad byte would bring it to 2^31, and a length field of 0 is no obstacle
             // either.
             w.width = 0x7FFFFFFF;
             w.depth = 8;
             w.length = 0;
         }),
         1},
        // Type 0 computes its length: (2^16 x 4) x 2^16 bytes does not fit.
        {"type 0 length beyond 2^31", with([](Words& w) {
             // A line of 2^18 bytes is fine by itself, so the product has to be caught: 2^34 taken
             // modulo 2^32 is 0 and would pass for an empty image.
             w.type = 0;
             w.width = 0x10000;
             w.height = 0x10000;
             w.depth = 32;
         }),
         -13},
        {"negative length field", with([](Words& w) { w.length = 0x80000000; }), -13},
        {"cut after the magic", Bytes{0x59, 0xA6, 0x6A, 0x95, 0, 0, 0}, -11},
        {"other magic", with([](Words& w) { w.magic = 0x59A66A96; }), -12},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(header_status(c.bytes), c.status) << c.what;
    }
}

TEST_F(SunRaster, FilesShorterThanTheMagicAreNoneUnreported) {
    // A good file of which the storage shows just the first n bytes, so the shortness alone is
    // tested: what is there agrees with the magic.
    const Bytes file = sun_file(Words{});
    for (size_t n : {0, 1, 3}) {
        ByteArrayInputStorage storage(file.data(), int(n));
        EXPECT_EQ(RstReadSunras::private_header(&storage), nullptr) << n;
        storage.to_begin();
        // create gets the same bytes from the start again; without the rewind, its null could come
        // from the position where private_header stopped.
        EXPECT_EQ(RstReadSunras::create(&storage, nullptr), nullptr) << n;
    }
    // create reports that it found no Sun raster; private_header said nothing.
    for (const auto& r : reports()) {
        EXPECT_EQ(r.second, "RstReadSunras::create()");
    }
}

TEST_F(SunRaster, LinesAndPadding) {
    struct Case {
        const char* what;
        // Words left out keep the defaults, so a row without a depth has 8 bits and one without a
        // type has type 1.
        Words words;
        Bytes data;
        std::vector<Bytes> lines;
    } cases[] = {
        // 13 pixels of 1 bit: 2-byte lines, no pad.
        {"1 bit, 13 wide",
         {.width = 13, .height = 2, .depth = 1, .length = 4},
         {0xA5, 0x38, 0x0F, 0xF0},
         {{0xA5, 0x38}, {0x0F, 0xF0}}},
        // 9 pixels of 8 bits: 9 bytes and one pad byte.
        {"8 bits, 9 wide",
         {.width = 9, .height = 2, .length = 20},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xFF, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0xFF},
         {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {11, 12, 13, 14, 15, 16, 17, 18, 19}}},
        // The last line's pad is missing: the data ends with the last line.
        {"data ends with the last line",
         {.width = 3, .height = 2, .length = 8},
         {1, 2, 3, 0, 4, 5, 6},
         {{1, 2, 3}, {4, 5, 6}}},
        // ImageMagick leaves the pad bytes out of the length field: plain
        // lines reach past it.
        {"length field without the pads",
         {.width = 3, .height = 2, .length = 6},
         {1, 2, 3, 0, 4, 5, 6, 0},
         {{1, 2, 3}, {4, 5, 6}}},
        // Type 0 takes its length from the lines, not from the field.
        {"type 0, length field 1",
         {.width = 2, .height = 2, .length = 1, .type = 0},
         {1, 2, 3, 4},
         {{1, 2}, {3, 4}}},
        // Types 0 to 2 store blue first: the reversal gives RGB.
        {"24 bits type 1",
         {.width = 1, .height = 1, .depth = 24, .length = 4},
         {0x10, 0x20, 0x30, 0},
         {{0x30, 0x20, 0x10}}},
        {"24 bits type 3",
         {.width = 1, .height = 1, .depth = 24, .length = 4, .type = 3},
         {0x10, 0x20, 0x30, 0},
         {{0x10, 0x20, 0x30}}},
        // 32 bits: the pad channel comes last, whatever the type stores.
        {"32 bits type 1 (pad, blue, green, red)",
         {.width = 1, .height = 1, .depth = 32, .length = 4},
         {0xAA, 0x10, 0x20, 0x30},
         {{0x30, 0x20, 0x10, 0xAA}}},
        {"32 bits type 3 (pad, red, green, blue)",
         {.width = 2, .height = 1, .depth = 32, .length = 8, .type = 3},
         {0xAA, 0x10, 0x20, 0x30, 0xBB, 0x40, 0x50, 0x60},
         {{0x10, 0x20, 0x30, 0xAA, 0x40, 0x50, 0x60, 0xBB}}},
        // The byte-run-length code.
        {"80 00 is one 0x80, 80 03 41 four 0x41",
         {.width = 6, .height = 1, .length = 6, .type = 2},
         {0x80, 0x00, 0x80, 0x03, 0x41, 0x07},
         {{0x80, 0x41, 0x41, 0x41, 0x41, 0x07}}},
        {"a run across lines and the pad",
         {.width = 3, .height = 2, .length = 3, .type = 2},
         {0x80, 0x07, 0x09},
         {{9, 9, 9}, {9, 9, 9}}},
        {"24 bits type 2",
         {.width = 1, .height = 2, .depth = 24, .length = 6, .type = 2},
         {1, 2, 3, 0, 0x80, 0x04, 5},
         {{3, 2, 1}, {5, 5, 5}}},
    };
    // Pads are part of the coded data. In "a run across lines and the pad", 80 07 09 stands for
    // eight nines: three for the first line, one pad, three for the second line and one pad.
    // Neither pad shows up in the lines.
    for (const Case& c : cases) {
        Words w = c.words;
        // The length of coded data is the number of coded bytes, so it is taken from the data and
        // the field in the table does not count: "24 bits type 2" says 6 and is written as 7.
        if (w.type == 2) {
            w.length = uint32_t(c.data.size());
        }
        EXPECT_EQ(lines(sun_file(w, c.data)), c.lines) << c.what;
    }
    // Holds for all rows together, so a missing last pad and a length field that is too small must
    // pass without a report.
    EXPECT_TRUE(reports().empty());
}

TEST_F(SunRaster, TheColourMapDecidesTheHeader) {
    // The file keeps the map in planes, 256 reds, then the greens, then the blues, 768 bytes in
    // all. The values differ between the planes, so a mixed-up order would show.
    Bytes map(768);
    for (int k = 0; k < 256; ++k) {
        map[size_t(k)] = uint8_t(k);             // red
        map[size_t(256 + k)] = uint8_t(255 - k); // green
        map[size_t(512 + k)] = uint8_t(k / 2);   // blue
    }
    Bytes rest = map;
    rest.insert(rest.end(), {7, 200, 0, 0});
    RstHeader h;
    // The lines hold the indices 7 and 200 as stored; the pipeline hands over the map in the
    // header and does not look up the colours itself.
    EXPECT_EQ(
        lines(sun_file({.width = 2, .height = 1, .length = 2, .map_type = 1, .map_length = 768},
                       rest),
              &h),
        (std::vector<Bytes>{{7, 200}}));
    ASSERT_TRUE(h.has_colormap());
    EXPECT_EQ(h.colormap->entries(), 256);
    EXPECT_EQ(h.color_type, rst_color_type_rgb());
    EXPECT_EQ(h.samples, 1);
    // In the header the map is interleaved, three bytes an entry, so entry 7 starts at 21. Its
    // values come from map[7] = 7, map[263] = 255 - 7 = 248 and map[519] = 7 / 2 = 3.
    const uint8_t* e = h.colormap->values() + 3 * 7;
    EXPECT_EQ((Bytes{e[0], e[1], e[2]}), (Bytes{7, 248, 3}));

    // Map type 1 with a length of 0 counts as no map, and the samples are then gray.
    lines(sun_file({.width = 2, .height = 1, .length = 2, .map_type = 1}, {7, 200}), &h);
    EXPECT_FALSE(h.has_colormap());
    EXPECT_EQ(h.color_type, rst_color_type_gray());
}

TEST_F(SunRaster, CutFilesReportInputFailures) {
    struct Case {
        const char* what;
        Bytes file;
        // Whole lines delivered before the failure. Lines of 4 pixels need no pad, so 6 bytes give
        // one line and 8 give two, even where the length field speaks of one. Of the coded data
        // none is delivered, although its 6 literal bytes would fill a line.
        size_t lines;
        std::string text;
    } cases[] = {
        {"map cut short", sun_file({.map_type = 1, .map_length = 768}, Bytes(700)), 0,
         "RstReadSunras::initiate()"},
        {"cut inside the second line",
         sun_file({.width = 4, .height = 3, .length = 12}, {1, 2, 3, 4, 5, 6}), 1,
         "RstReadSunrasRaw::read()"},
        // A length field too small for a file cut short no longer reads as
        // a shorter image.
        {"length field of one line, cut",
         sun_file({.width = 4, .height = 3, .length = 4}, Bytes(8, 1)), 2,
         "RstReadSunrasRaw::read()"},
        {"coded data cut",
         sun_file({.width = 4, .height = 3, .length = 40, .type = 2}, Bytes(6, 1)), 0,
         "RstReadSunrasEncode::read()"},
    };
    for (const Case& c : cases) {
        // Two rows expect the same text from RstReadSunrasRaw::read(), so without this the report
        // of the earlier one would satisfy the later one.
        reports().clear();
        EXPECT_EQ(lines(c.file).size(), c.lines) << c.what;
        EXPECT_TRUE(reported(-11, c.text)) << c.what;
    }
}

TEST_F(SunRaster, SkipStopsAtTheImage) {
    const Bytes file = sun_file({.width = 3, .height = 4, .length = 16},
                                {1, 1, 1, 0, 2, 2, 2, 0, 3, 3, 3, 0, 4, 4, 4});
    ByteArrayInputStorage storage(file.data(), int(file.size()));
    RstNodePtr last(RstReadSunras::create(&storage, nullptr));
    auto* reader = dynamic_cast<RstRead*>(last.get());
    // Covers a refused pipeline as well, since a dynamic_cast of null gives null.
    ASSERT_NE(reader, nullptr);
    Bytes line(3);
    // skip returns the number of lines it passed. Each takes 4 bytes with its pad, so two skipped
    // lines leave the reader at byte 8 of the data, where the threes begin.
    EXPECT_EQ(reader->skip(2), 2u);
    EXPECT_EQ(reader->read(line.data()), 3);
    EXPECT_EQ(line, (Bytes{3, 3, 3}));
    // One line is left, its pad missing at the data's end.
    EXPECT_EQ(reader->skip(5), 1u);
    // Behind the last line a read gives 0, the plain end, not a failure.
    EXPECT_EQ(reader->read(line.data()), 0);
    // Goes back to the first line of the image and not to the start of the file: the next read
    // gives ones, not header bytes.
    reader->reset();
    EXPECT_EQ(reader->read(line.data()), 3);
    EXPECT_EQ(line, (Bytes{1, 1, 1}));
    EXPECT_TRUE(reports().empty());
}

TEST_F(SunRaster, CreateRefusesWhatItCannotRead) {
    const Bytes file = sun_file({}, Bytes(8));
    ByteArrayInputStorage storage(file.data(), int(file.size()));
    // Built without a storage; the type is what matters here, as it marks the data as coded, which
    // the raw reader must refuse.
    RstSunrasHeader coded;
    coded.type = 2;
    RstSunrasHeader plain(&storage);
    // Makes sure that the refusals below are due to the missing storage or the wrong reader, not
    // to a bad header.
    ASSERT_EQ(plain.status(), 1);
    struct Case {
        RstRoot* node;
        const char* text;
    } cases[] = {
        {RstReadSunras::create(nullptr, &plain), "RstReadSunras::create()"},
        {RstReadSunrasRaw::create(&storage, nullptr), "RstReadSunrasRaw::create()"},
        {RstReadSunrasRaw::create(&storage, &coded), "RstReadSunrasRaw::create()"},
        {RstReadSunrasEncode::create(&storage, &plain), "RstReadSunrasEncode::create()"},
    };
    // The four create calls ran while the table was being built, so their reports are all there by
    // now; clearing the list inside this loop, as CutFilesReportInputFailures does, would throw
    // away what it looks for.
    for (const Case& c : cases) {
        EXPECT_EQ(c.node, nullptr) << c.text;
        EXPECT_TRUE(reported(-2, c.text)) << c.text;
    }
}

} // namespace
