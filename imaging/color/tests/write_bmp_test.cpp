#include "imaging/color/reverse_channel.h"
#include "imaging/color/reverse_channel_kernels.h"
#include "imaging/color/tests/bmp_test_support.h"
#include "imaging/color/write_bmp.h"
#include "imaging/color/write_bmp_header.h"
#include "imaging/core/byte_array_storage.h"
#include "imaging/core/cpu_features.h"
#include "imaging/core/memory_storage.h"
#include "imaging/core/read_raw.h"
#include "imaging/core/stream_decorator.h"
#include "tests/support/portable_switch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

class WriteBMP : public ::testing::Test {
protected:
    QuietScope quiet_;
};

TEST_F(WriteBMP, HeaderFieldsOfTheTenByTwoBilevelPage) {
    RstWriteBMPHeader r(RstHeader(10, 2, 1, 1, rst_color_type_gray()), 300, 300);
    ASSERT_EQ(r.status, 1);
    const uint32_t fields[] = {
        r.bfSize,          r.bfOffBits,  r.biSize,        uint32_t(r.biWidth), uint32_t(r.biHeight),
        r.biPlanes,        r.biBitCount, r.biCompression, r.biSizeImage,       r.biXPelsPerMeter,
        r.biYPelsPerMeter, r.biClrUsed,  r.biClrImportant};
    const uint32_t expected[] = {70, 62, 40, 10, 2, 1, 1, 0, 8, 11811, 11811, 2, 0};
    EXPECT_TRUE(std::equal(std::begin(fields), std::end(fields), std::begin(expected)));

    auto* reader = TestLinesReader::create(RstHeader(10, 2, 1, 1, rst_color_type_gray()),
                                           {{0xFF, 0xC0}, {0x00, 0x40}});
    std::vector<uint8_t> file = write_bmp_bytes(reader, 300, 300);
    ASSERT_EQ(file.size(), 70u);
    EXPECT_EQ(bmp_u32(file, 2), 70u);
    EXPECT_EQ(bmp_u32(file, 10), 62u);
    const uint8_t palette[] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0};
    EXPECT_EQ(0, std::memcmp(file.data() + 54, palette, 8));
    // The second input line is the first row in the file; pad bytes are 0.
    const uint8_t rows[] = {0x00, 0x40, 0, 0, 0xFF, 0xC0, 0, 0};
    EXPECT_EQ(0, std::memcmp(file.data() + 62, rows, 8));
}

TEST_F(WriteBMP, ResolutionsInPixelsPerMetre) {
    const uint32_t dpi[] = {72, 300, 600};
    const uint32_t ppm[] = {2835, 11811, 23622};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rst_bmp_dpi_to_ppm(dpi[i]), ppm[i]);
        EXPECT_EQ(rst_bmp_ppm_to_dpi(ppm[i]), dpi[i]);
    }
}

TEST_F(WriteBMP, PalettesOfRampsAndColormaps) {
    // 4-bit gray-reverse: a falling ramp 255, 239 ... 15.
    auto* rev = TestLinesReader::create(RstHeader(5, 1, 4, 1, rst_color_type_gray_reverse()),
                                        {{0x01, 0x23, 0x40}});
    std::vector<uint8_t> file = write_bmp_bytes(rev, 300, 300);
    ASSERT_EQ(file.size(), 54u + 64 + 4);
    for (int i = 0; i < 16; ++i) {
        const uint8_t v = uint8_t(255 - 16 * i);
        const uint8_t entry[] = {v, v, v, 0};
        EXPECT_EQ(0, std::memcmp(file.data() + 54 + 4 * i, entry, 4)) << i;
    }
    // 4-bit gray: rising to 240.
    RstWriteBMPHeader gray4(RstHeader(5, 1, 4, 1, rst_color_type_gray()), 300, 300);
    EXPECT_EQ(gray4.palette->values()[3 * 15], 240);
    // 8-bit gray: the identity ramp.
    RstWriteBMPHeader gray8(RstHeader(5, 1, 8, 1, rst_color_type_lstar()), 300, 300);
    EXPECT_EQ(gray8.biClrUsed, 256u);
    EXPECT_EQ(gray8.palette->values()[3 * 200], 200);

    // An 8-bit page with a colormap of 5 entries: written from the map, blue first.
    RstHeader mapped(2, 1, 8, 1, rst_color_type_rgb());
    const uint8_t rgb[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    mapped.colormap = RstCountedPtr<RstColormap>(new RstColormap(8, 3, 5, rgb));
    auto* pal = TestLinesReader::create(mapped, {{4, 0}});
    file = write_bmp_bytes(pal, 300, 300);
    EXPECT_EQ(bmp_u32(file, 10), 74u);
    EXPECT_EQ(bmp_u32(file, 46), 5u);
    const uint8_t first[] = {3, 2, 1, 0, 6, 5, 4, 0};
    EXPECT_EQ(0, std::memcmp(file.data() + 54, first, 8));

    // One component: B = G = R. Sixteen bits: the high byte of each word.
    struct Row {
        int bits, components;
        std::vector<uint8_t> values, entry0;
    } rows[] = {
        {8, 1, {0x40, 0x80}, {0x40, 0x40, 0x40, 0}},
        {16, 3, {0x11, 0xA1, 0x22, 0xB2, 0x33, 0xC3, 0, 0, 0, 0, 0, 0}, {0xC3, 0xB2, 0xA1, 0}},
        {16, 1, {0x11, 0xA1, 0x22, 0xB2}, {0xA1, 0xA1, 0xA1, 0}},
    };
    for (const Row& r : rows) {
        RstHeader h(2, 1, 1, 1, rst_color_type_rgb());
        h.colormap =
            RstCountedPtr<RstColormap>(new RstColormap(r.bits, r.components, 2, r.values.data()));
        file = write_bmp_bytes(TestLinesReader::create(h, {{0x40}}), 300, 300);
        ASSERT_GE(file.size(), 62u);
        EXPECT_EQ(std::vector<uint8_t>(file.begin() + 54, file.begin() + 58), r.entry0)
            << r.bits << "x" << r.components;
    }
}

TEST_F(WriteBMP, RgbRowsAreBgrWithZeroPadding) {
    auto* reader = TestLinesReader::create(RstHeader(3, 1, 8, 3, rst_color_type_rgb()),
                                           {{10, 20, 30, 1, 2, 3, 4, 5, 6}});
    std::vector<uint8_t> file = write_bmp_bytes(reader, 300, 300);
    ASSERT_EQ(file.size(), 66u);
    EXPECT_EQ(bmp_u32(file, 10), 54u);
    EXPECT_EQ(bmp_u32(file, 34), 12u);
    const uint8_t row[] = {30, 20, 10, 3, 2, 1, 6, 5, 4, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(file.data() + 54, row, 12));
}

TEST_F(WriteBMP, RefusedImagesWriteNothing) {
    struct Row {
        const char* name;
        RstHeader header;
        uint32_t x_dpi;
        int run_length;
        int status;
        const char* text;
    } rows[] = {
        {"x dpi 0", RstHeader(4, 1, 8, 1, rst_color_type_gray()), 0, 0, RST_E_HEADER,
         "RstWriteBMP::create()"},
        {"width 0", RstHeader(0, 1, 8, 1, rst_color_type_gray()), 300, 0, RST_E_HEADER,
         "RstWriteBMP::create()"},
        {"fixed point", RstHeader(4, 1, 8, 1, rst_color_type_gray(), 0, RST_SAMPLE_FIXED), 300, 0,
         RST_E_HEADER, "RstWriteBMP::create()"},
        {"2 bits", RstHeader(4, 1, 2, 1, rst_color_type_gray()), 300, 0, RST_E_HEADER,
         "RstWriteBMP::create()"},
        {"2 samples", RstHeader(4, 1, 8, 2, rst_color_type_gray()), 300, 0, RST_E_HEADER,
         "RstWriteBMP::create()"},
        {"CMYK", RstHeader(4, 1, 8, 1, rst_color_type_cmyk()), 300, 0, RST_E_HEADER,
         "RstWriteBMP::create()"},
        {"4 x 3", RstHeader(4, 1, 4, 3, rst_color_type_rgb()), 300, 0, RST_E_HEADER,
         "RstWriteDIB::create()"},
        {"RLE8", RstHeader(4, 1, 8, 1, rst_color_type_gray()), 300, 1, RST_E_OPTION,
         "RstWriteBMP::create() - BI_RLE8 writing is not supported."},
        {"RLE4", RstHeader(4, 1, 4, 1, rst_color_type_gray()), 300, 1, RST_E_OPTION,
         "RstWriteDIB::create() - BI_RLE4 writing is not supported."},
        {"RLE 1 bit", RstHeader(4, 1, 1, 1, rst_color_type_gray()), 300, 1, RST_E_HEADER,
         "RstWriteBMP::create()"},
        // Rows past the signed 32-bit positions of the storages, and rows
        // whose size would wrap the 32-bit header fields.
        {"past 2 GB", RstHeader(30000, 30000, 8, 3, rst_color_type_rgb()), 300, 0, RST_E_INVALID,
         "RstWriteBMP::create()"},
        {"past 4 GB", RstHeader(60000, 30000, 8, 3, rst_color_type_rgb()), 300, 0, RST_E_INVALID,
         "RstWriteBMP::create()"},
    };
    for (const Row& r : rows) {
        auto* reader = TestLinesReader::create(r.header, {});
        MemoryOutputStorage storage;
        EXPECT_EQ(RstWriteBMP::create(reader, &storage, r.x_dpi, 300, r.run_length), nullptr)
            << r.name;
        EXPECT_EQ(quiet_.last_status(), r.status) << r.name;
        EXPECT_EQ(quiet_.last_text(), r.text) << r.name;
        EXPECT_EQ(storage.size(), 0) << r.name;
        reader->end();
    }
}

TEST_F(WriteBMP, ShortStorageFailsTheHeader) {
    // Capacities that cut the file header, the info header, and the palette.
    for (int capacity : {10, 30, 54 + 5}) {
        auto* reader = TestLinesReader::create(RstHeader(10, 2, 1, 1, rst_color_type_gray()),
                                               {{0, 0}, {0, 0}});
        std::vector<uint8_t> block(size_t(capacity), 0xEE);
        ByteArrayOutputStorage storage(block.data(), capacity);
        EXPECT_EQ(RstWriteBMP::create(reader, &storage, 300, 300, 0), nullptr) << capacity;
        EXPECT_EQ(quiet_.last_status(), RST_E_IO) << capacity;
        EXPECT_EQ(quiet_.last_text(), "RstWriteDIBRaw::create() - can't write header.");
        EXPECT_EQ(reader->hold_state(), RstRoot::HOLD_RELEASED);
        reader->end();
    }
}

TEST_F(WriteBMP, SamePageGivesTheSameFile) {
    // Pad bytes come from a cleared line, not from whatever memory held.
    std::vector<uint8_t> line(3 * 5);
    for (size_t i = 0; i < line.size(); ++i) {
        line[i] = uint8_t(i * 37);
    }
    std::vector<uint8_t> first, second;
    for (std::vector<uint8_t>* out : {&first, &second}) {
        {
            std::vector<uint8_t> dirty(4096, 0xA5); // leave freed memory dirty
            (void)dirty;
        }
        auto* reader = TestLinesReader::create(RstHeader(5, 3, 8, 3, rst_color_type_rgb()),
                                               {line, line, line});
        *out = write_bmp_bytes(reader, 200, 200);
    }
    EXPECT_EQ(first, second);
    ASSERT_EQ(first.size(), 54u + 16 * 3);
    EXPECT_EQ(first[54 + 15], 0);
}

} // namespace

namespace {

// Input that is itself a reversal (RGB read from BGR rows, the way a scanned
// DIB is read) is written without swapping twice, to the same file as the
// RGB rows give; a reversal that another node also reads keeps swapping.
TEST_F(WriteBMP, AReversedInputIsWrittenAsItLiesBelowTheReversal) {
    const std::vector<uint8_t> rgb = {10, 20, 30, 1,  2,  3,  4,  5,  6,
                                      7,  8,  9,  11, 12, 13, 14, 15, 16};
    std::vector<uint8_t> bgr = rgb;
    for (size_t i = 0; i < bgr.size(); i += 3) {
        std::swap(bgr[i], bgr[i + 2]);
    }
    const RstHeader h(3, 2, 8, 3, rst_color_type_rgb());
    std::vector<uint8_t> expected =
        write_bmp_bytes(RstReadRawFromByteArray::create(rgb.data(), h, 9, false, false), 300, 300);
    ASSERT_EQ(expected.size(), 54u + 24u);

    RstRoot* raw = RstReadRawFromByteArray::create(bgr.data(), h, 9, false, false);
    RstRoot* reversed = RstReverseChannel3UInt8::create(raw);
    ASSERT_TRUE(reversed);
    EXPECT_EQ(write_bmp_bytes(reversed, 300, 300), expected);
}

TEST_F(WriteBMP, RowsOfEveryLengthSwapAlikeInEveryKernel) {
    // Every SIMD kernel the processor runs, and the dispatch, against the
    // scalar one, in place and into another line, on lengths around their
    // five- and eight-pixel steps.
    using Kernel = void (*)(const uint8_t*, uint8_t*, size_t);
    std::vector<std::pair<const char*, Kernel>> kernels = {{"dispatch", rst_swap_rgb24}};
#if defined(__x86_64__) || defined(__i386__)
    if (rst_cpu_has(RstCpuFeature::ssse3)) {
        kernels.push_back({"ssse3", rst_swap_rgb24_ssse3});
    }
    if (rst_cpu_has(RstCpuFeature::avx2)) {
        kernels.push_back({"avx2", rst_swap_rgb24_avx2});
    }
#endif
    for (size_t pixels = 0; pixels < 70; ++pixels) {
        std::vector<uint8_t> src(pixels * 3);
        for (size_t i = 0; i < src.size(); ++i) {
            src[i] = uint8_t(i * 7 + 1);
        }
        std::vector<uint8_t> want(src.size());
        rst_swap_rgb24_scalar(src.data(), want.data(), pixels);
        for (size_t i = 0; i + 2 < src.size(); i += 3) {
            ASSERT_EQ(want[i], src[i + 2]);
            ASSERT_EQ(want[i + 2], src[i]);
        }
        for (const auto& [name, kernel] : kernels) {
            SCOPED_TRACE(testing::Message() << name << ", " << pixels << " pixels");
            std::vector<uint8_t> copy(src.size() + 32, 0xEE), in_place = src;
            kernel(src.data(), copy.data(), pixels);
            kernel(in_place.data(), in_place.data(), pixels);
            EXPECT_TRUE(std::equal(want.begin(), want.end(), copy.begin()));
            EXPECT_TRUE(std::all_of(copy.begin() + long(src.size()), copy.end(), [](uint8_t b) {
                return b == 0xEE;
            })) << "nothing written past the line";
            EXPECT_EQ(in_place, want);
        }
    }
}

// The swap runs the processor's best kernel unless the switch holds it to
// the scalar one.
TEST(ReverseChannelKernels, ChosenKernelFollowsProcessorAndSwitch) {
    RstSwapRGB24Kernel best = rst_swap_rgb24_scalar;
#if defined(__x86_64__) || defined(__i386__)
    best = rst_cpu_has(RstCpuFeature::avx2)    ? rst_swap_rgb24_avx2
           : rst_cpu_has(RstCpuFeature::ssse3) ? rst_swap_rgb24_ssse3
                                               : best;
#endif
    kv::test::for_each_portable_switch("RST_COLOR_PORTABLE", [&](bool forced) {
        EXPECT_EQ(rst_swap_rgb24_choose_kernel(), forced ? rst_swap_rgb24_scalar : best);
    });
}

} // namespace

namespace {

// Counts the writes and repositionings that reach a memory storage.
class CountingOutput : public StreamDecorator<OutputStorage> {
public:
    using StreamDecorator<OutputStorage>::StreamDecorator;
    int write(const void* buf, int n) override {
        ++writes;
        return link_->write(buf, n);
    }
    int skip(int n) override {
        ++moves;
        return link_->skip(n);
    }
    int move(int n) override {
        ++moves;
        return link_->move(n);
    }
    int seek_from_begin(int n) override {
        ++moves;
        return link_->seek_from_begin(n);
    }
    int writes = 0;
    int moves = 0;
};

// A page held as the push-scan program holds it: bottom-up BGR rows padded to
// four bytes, read bottom-up and swapped back to RGB (a swap the writer
// cancels). Such rows lie in memory in file order and go out in one write
// from there. Rows in memory in another order or form (pad bytes that are
// not zero, a top-down DIB, RGB rows to swap) are copied block by block in
// file order, again without a seek; only rows read from a storage take the
// gathering way, which extends the file and seeks back. Every way gives the
// same file, its pad bytes zero.
TEST_F(WriteBMP, ADibHeldInMemoryIsWrittenFromThereInOneWrite) {
    enum class Held { dib, dib_in_storage, rgb };
    struct Case {
        int width, height;
        uint8_t pad; // what the DIB holds in its pad bytes
        bool bottom_up;
        Held held;
    } cases[] = {{5, 3, 0, true, Held::dib},
                 {4, 2, 0, true, Held::dib},
                 {1, 1, 0, true, Held::dib},
                 {5, 3, 0xA5, true, Held::dib},
                 {5, 3, 0, false, Held::dib},
                 {700, 9, 0, true, Held::dib},
                 {5, 3, 0, false, Held::rgb},
                 {700, 9, 0, false, Held::rgb},
                 {5, 3, 0, true, Held::dib_in_storage},
                 {5, 3, 0xA5, true, Held::dib_in_storage}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " pad " << int(c.pad)
                                        << (c.bottom_up ? " bottom-up" : " top-down")
                                        << (c.held == Held::rgb              ? " RGB rows"
                                            : c.held == Held::dib_in_storage ? " DIB in a storage"
                                                                             : " DIB"));
        const RstHeader h(c.width, c.height, 8, 3, rst_color_type_rgb());
        const int line = c.width * 3, stride = (line + 3) / 4 * 4;
        std::vector<uint8_t> rgb(size_t(line) * c.height);
        for (size_t i = 0; i < rgb.size(); ++i) {
            rgb[i] = uint8_t(i * 13 + i / 7);
        }
        std::vector<uint8_t> dib(size_t(stride) * c.height, c.pad);
        // The file's rows: bottom row first, BGR, pad bytes zero.
        std::vector<uint8_t> rows(size_t(stride) * c.height, 0);
        for (int y = 0; y < c.height; ++y) {
            const uint8_t* from = rgb.data() + size_t(y) * line;
            const int row = c.bottom_up ? c.height - 1 - y : y;
            uint8_t* to = dib.data() + size_t(row) * stride;
            uint8_t* file = rows.data() + size_t(c.height - 1 - y) * stride;
            for (int x = 0; x < c.width; ++x) {
                to[3 * x] = file[3 * x] = from[3 * x + 2];
                to[3 * x + 1] = file[3 * x + 1] = from[3 * x + 1];
                to[3 * x + 2] = file[3 * x + 2] = from[3 * x];
            }
        }
        std::vector<uint8_t> expected = write_bmp_bytes(
            RstReadRawFromByteArray::create(rgb.data(), h, line, false, false), 300, 300);
        ASSERT_EQ(expected.size(), 54u + rows.size());
        expected.resize(54);
        expected.insert(expected.end(), rows.begin(), rows.end());

        MemoryOutputStorage dib_storage;
        ASSERT_EQ(dib_storage.write(dib.data(), int(dib.size())), int(dib.size()));
        MemoryInputStorage dib_in(dib_storage);
        RstRoot* raw =
            c.held == Held::rgb ? RstReadRawFromByteArray::create(rgb.data(), h, line, false, false)
            : c.held == Held::dib_in_storage
                ? RstReadRaw::create(&dib_in, h, unsigned(stride), c.bottom_up, false)
                : RstReadRawFromByteArray::create(dib.data(), h, stride, c.bottom_up, false);
        // RGB rows are swapped by the writer's own reversal.
        RstRoot* reversed = c.held == Held::rgb ? raw : RstReverseChannel3UInt8::create(raw);
        ASSERT_TRUE(reversed);
        MemoryOutputStorage memory;
        CountingOutput counted(&memory);
        RstWrite* writer = RstWriteBMP::create(reversed, &counted, 300, 300, 0);
        ASSERT_TRUE(writer);
        const int header_writes = counted.writes;
        int steps = 0;
        while (writer->write() != 0) {
            ++steps;
        }
        EXPECT_EQ(steps, c.height) << "one step per line either way";
        EXPECT_EQ(writer->status(), 1);
        writer->end();
        EXPECT_EQ(storage_bytes(memory), expected);
        if (c.held != Held::dib_in_storage) {
            EXPECT_EQ(counted.writes - header_writes, 1) << "one block";
            EXPECT_EQ(counted.moves, 0);
        } else {
            EXPECT_GT(counted.moves, 0) << "the gathering way extends the file first";
        }
    }

    // The raw reader's lines as they lie in the DIB.
    const RstHeader h(2, 2, 8, 3, rst_color_type_rgb());
    std::vector<uint8_t> dib = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    RstRoot* raw = RstReadRawFromByteArray::create(dib.data(), h, 8, true, false);
    RstStoredLines lines;
    ASSERT_TRUE(dynamic_cast<RstRead*>(raw)->stored_lines(lines));
    EXPECT_EQ(lines.first, dib.data() + 8);
    EXPECT_EQ(lines.step, -8);
    EXPECT_EQ(lines.line_bytes, 6);
    EXPECT_EQ(lines.count, 2u);
    // Until a writer cancels it, a reversal's lines are the same lines
    // swapped by their copy.
    auto* reversed = RstReverseChannel3UInt8::create(raw);
    ASSERT_TRUE(reversed);
    RstStoredLines swapped;
    ASSERT_TRUE(reversed->stored_lines(swapped));
    EXPECT_EQ(swapped.first, lines.first);
    EXPECT_EQ(swapped.step, lines.step);
    ASSERT_TRUE(swapped.copy_line);
    uint8_t out[6] = {};
    swapped.copy_line(swapped.first, out, swapped.line_bytes);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{9, 8, 7, 12, 11, 10}));
    // A second reversal over it cannot fold its swap into the same copy.
    auto* twice = RstReverseChannel3UInt8::create(reversed);
    ASSERT_TRUE(twice);
    EXPECT_FALSE(twice->stored_lines(swapped));
    twice->end();
}

} // namespace
