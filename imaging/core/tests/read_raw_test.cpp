/*
 * Tests the readers that deliver lines or chunks straight from a storage: raw rasters, colormaps
 * and undecoded code. Most tests lay out a few known bytes, create a reader over them, drain it
 * with read_all() and compare. Others check which layers the reader puts over the storage, what
 * happens when data runs short, and who owns the storage after a successful or a refused create.
 * ObserverScope records failures and warnings apart, so a test can accept one and rule out the
 * other.
 */
#include "imaging/core/byte_array_storage.h"
#include "imaging/core/file_storage.h"
#include "imaging/core/memory_storage.h"
#include "imaging/core/read_code.h"
#include "imaging/core/read_decorator.h"
#include "imaging/core/read_raw.h"

#include <gtest/gtest.h>

#include <memory>

#include "imaging/core/tests/storage_test_support.h"

namespace {

RstHeader gray(int width, int height) {
    return RstHeader(width, height, 8, 1, rst_color_type_gray());
}

// Reads until 0 or a negative count and keeps just the bytes each read reports. The buffer is
// shared by all lines and starts as 0xCC, so a reader that leaves part of a line unwritten shows
// 0xCC or the previous line's bytes.
std::vector<std::vector<uint8_t>> read_all(RstRoot* node) {
    auto* reader = dynamic_cast<RstRead*>(node);
    std::vector<std::vector<uint8_t>> lines;
    std::vector<uint8_t> line(size_t(reader->line_bytes()) + 4, 0xCC);
    int n;
    while ((n = reader->read(line.data())) > 0) {
        lines.emplace_back(line.begin(), line.begin() + n);
    }
    return lines;
}

class ReadRaw : public ::testing::Test {
protected:
    ObserverScope scope;
};

// Stride times height may not exceed 0x7FFFFFFF. 0x40000000 * 3 and 0x7FFFFFFF * 2 are both over
// that, though each stride alone fits.
TEST_F(ReadRaw, CreateRefusesNullStorageZeroStrideAndOversizedRasters) {
    std::vector<uint8_t> bytes(64);
    ByteArrayInputStorage storage(bytes.data(), 64);
    struct Case {
        InputStorage* storage;
        unsigned stride;
        int height;
    } cases[] = {
        {nullptr, 4, 3}, {&storage, 0, 3}, {&storage, 0x40000000u, 3}, {&storage, 0x7FFFFFFFu, 2}};
    for (const Case& c : cases) {
        // Counted before each case so that a refusal must report exactly one failure.
        size_t before = scope.failures().size();
        EXPECT_EQ(RstReadRaw::create(c.storage, gray(4, c.height), c.stride, false, false),
                  nullptr);
        ASSERT_EQ(scope.failures().size(), before + 1);
        EXPECT_EQ(scope.failures().back(), RST_E_INVALID);
        EXPECT_EQ(scope.failure_texts().back(), "RstReadRaw::create()");
    }
    // The storage holds just 64 bytes, so create checks the product and not whether the data is
    // there; missing data only shows when lines are read.
    RstNodePtr fits(RstReadRaw::create(&storage, gray(4, 1), 0x7FFFFFFFu, false, false));
    EXPECT_TRUE(fits) << "exactly 0x7FFFFFFF bytes is allowed";
}

TEST_F(ReadRaw, StrideSkipsPaddingAndBottomUpStartsAtTheLastLine) {
    // Three lines of 3 bytes stored with a stride of 5.
    std::vector<uint8_t> bytes = {1, 2, 3, 0xEE, 0xEE, 4, 5, 6, 0xEE, 0xEE, 7, 8, 9, 0xEE, 0xEE};
    for (bool bottom_up : {false, true}) {
        RstNodePtr node(
            RstReadRawFromByteArray::create(bytes.data(), gray(3, 3), 5, bottom_up, false));
        ASSERT_TRUE(node);
        std::vector<std::vector<uint8_t>> expect = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
        // Lines come out in reverse order. With three of them the middle one keeps its place, so
        // swapping the ends is enough.
        if (bottom_up) {
            std::swap(expect[0], expect[2]);
        }
        EXPECT_EQ(read_all(node.get()), expect);
        node.as<RstRead>()->reset();
        EXPECT_EQ(read_all(node.get()), expect) << "reset starts over";
    }
}

TEST_F(ReadRaw, ShortDataWarnsAndDeliversZerosNotStaleBytes) {
    std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6};
    ByteArrayInputStorage storage(bytes.data(), 6);
    RstNodePtr node(RstReadRaw::create(&storage, gray(4, 3), 4, false, false));
    ASSERT_TRUE(node);
    std::vector<std::vector<uint8_t>> expect = {{1, 2, 3, 4}, {5, 6, 0, 0}, {0, 0, 0, 0}};
    EXPECT_EQ(read_all(node.get()), expect) << "the test's buffer held 0xCC";
    EXPECT_TRUE(scope.failures().empty());
    // Both code and text must match, and each of the two short lines warns once.
    int warnings = 0;
    for (size_t i = 0; i < scope.reports.size(); ++i) {
        if (scope.reports[i] == RST_WARN_EARLY_EOF &&
            scope.report_texts[i] == "RstReadRaw::read() - can't read. maybe found EOF") {
            ++warnings;
        }
    }
    EXPECT_EQ(warnings, 2);
}

// The two readers differ here: RstReadRaw accepts a height of zero and delivers no lines, while
// RstReadRawFromByteArray refuses it.
TEST_F(ReadRaw, HeightZeroDeliversNothing) {
    std::vector<uint8_t> bytes(4);
    ByteArrayInputStorage storage(bytes.data(), 4);
    RstNodePtr node(RstReadRaw::create(&storage, gray(4, 0), 4, false, false));
    ASSERT_TRUE(node);
    uint8_t line[4];
    EXPECT_EQ(node.as<RstRead>()->read(line), 0);
    EXPECT_EQ(RstReadRawFromByteArray::create(bytes.data(), gray(4, 0), 4, false, false), nullptr);
    EXPECT_EQ(scope.failure_texts().back(), "RstReadRawFromByteArray::create()");
    EXPECT_EQ(RstReadRawFromByteArray::create(nullptr, gray(4, 1), 4, false, false), nullptr);
}

TEST_F(ReadRaw, SkipCountsLinesInBothDirections) {
    std::vector<uint8_t> bytes = counting_bytes(12);
    for (bool bottom_up : {false, true}) {
        RstNodePtr node(
            RstReadRawFromByteArray::create(bytes.data(), gray(4, 3), 4, bottom_up, false));
        auto* reader = node.as<RstRead>();
        EXPECT_EQ(reader->skip(0), 0u);
        EXPECT_EQ(reader->skip(2), 2u);
        uint8_t line[4];
        ASSERT_EQ(reader->read(line), 4);
        EXPECT_EQ(line[0], bottom_up ? 0 : 8);
        reader->reset();
        // The count is limited to the lines that exist, so asking for 10 of 3 gives 3 and leaves
        // the reader at its end.
        EXPECT_EQ(reader->skip(10), 3u) << (bottom_up ? "bottom-up" : "top-down");
        EXPECT_EQ(reader->read(line), 0);
    }
}

TEST_F(ReadRaw, WindowStartsAtTheStoragePositionAndFileStoragesGetABuffer) {
    ScratchDir dir;
    std::string path = dir.file("raw.bin");
    write_bytes(path, counting_bytes(20));
    FileInputStorage file;
    ASSERT_TRUE(file.open(path));
    // The raster begins where the storage stands at create, not at the start of the file: two
    // lines of three take bytes 5 to 10 of the twenty.
    file.seek_from_begin(5);
    RstNodePtr node(RstReadRaw::create(&file, gray(3, 2), 3, false, true));
    ASSERT_TRUE(node);
    auto* raw = node.as<RstReadRaw>();
    // source() is the outermost layer. With the reversal flag set that is the bit reverser, which
    // is why the expected bytes go through the table.
    EXPECT_NE(dynamic_cast<BitReverseInput*>(raw->source()), nullptr);
    std::vector<std::vector<uint8_t>> lines = read_all(node.get());
    const uint8_t* rev = rst_bit_reverse_table();
    std::vector<std::vector<uint8_t>> expect = {{rev[5], rev[6], rev[7]},
                                                {rev[8], rev[9], rev[10]}};
    EXPECT_EQ(lines, expect);

    std::vector<uint8_t> bytes(6);
    ByteArrayInputStorage array(bytes.data(), 6);
    RstNodePtr plain(RstReadRaw::create(&array, gray(3, 2), 3, false, false));
    EXPECT_EQ(plain.as<RstReadRaw>()->source(), &array) << "no buffer and no window over memory";
}

TEST_F(ReadRaw, BufferedFileStorageIsRebufferedAtItsPosition) {
    ScratchDir dir;
    std::string path = dir.file("buffered.bin");
    write_bytes(path, counting_bytes(100));
    BufferedFileInputStorage file(64);
    ASSERT_TRUE(file.open(path));
    ASSERT_EQ(file.buffer_size(), 64);
    EXPECT_EQ(file.seek_from_begin(10), 10);
    RstNodePtr node(RstReadRaw::create(&file, gray(4, 3), 9, false, false));
    ASSERT_TRUE(node);
    // The buffer is the largest multiple of the stride within 256 KiB: 262144 / 9 is 29127 whole
    // lines, or 262143 bytes. The position 10 must survive the change, so lines start at 10, 19
    // and 28.
    EXPECT_EQ(file.buffer_size(), 9 * ((256 << 10) / 9)) << "a second size re-opens the stream";
    std::vector<std::vector<uint8_t>> expect = {
        {10, 11, 12, 13}, {19, 20, 21, 22}, {28, 29, 30, 31}};
    EXPECT_EQ(read_all(node.get()), expect);
    EXPECT_TRUE(scope.failures().empty());
}

// The header, its counted pointer and the values array all go out of scope before the first read,
// so the reader needs its own hold on the colormap.
TEST_F(ReadRaw, ColormapReaderKeepsTheColormapAlive) {
    RstNodePtr node;
    {
        RstHeader header(4, 4, 8, 1, rst_color_type_rgb());
        const uint8_t values[] = {1, 2, 3, 4, 5, 6};
        header.colormap = RstCountedPtr<RstColormap>(new RstColormap(8, 3, 2, values));
        node.reset(RstReadColormap::create(header));
        ASSERT_TRUE(node);
    }
    RstHeader line(*node.get());
    // The colormap becomes a raster of one line with one pixel per entry. Its two entries of three
    // samples replace the 4 by 4 size of the image header.
    EXPECT_EQ(line.width, 2);
    EXPECT_EQ(line.height, 1);
    EXPECT_EQ(line.samples, 3);
    EXPECT_EQ(line.color_type, rst_color_type_rgb());
    EXPECT_FALSE(line.has_colormap());
    EXPECT_EQ(read_all(node.get()), (std::vector<std::vector<uint8_t>>{{1, 2, 3, 4, 5, 6}}));
    EXPECT_EQ(RstReadColormap::create(RstHeader(4, 4, 8, 1, rst_color_type_gray())), nullptr);
    EXPECT_EQ(scope.failure_texts().back(), "RstReadColormap::create()");
}

// Notes its own deletion.
class WatchedStorage : public ByteArrayInputStorage {
public:
    // The flag is written from the destructor, so it must outlive the storage.
    WatchedStorage(const void* bytes, int n, bool* deleted)
        : ByteArrayInputStorage(bytes, n), deleted_(deleted) {}
    ~WatchedStorage() override { *deleted_ = true; }

private:
    bool* deleted_;
};

TEST_F(ReadRaw, ObjectReadersOwnTheirStorageOnlyOnceMade) {
    std::vector<uint8_t> bytes = counting_bytes(8);
    bool deleted = false;
    auto* storage = new WatchedStorage(bytes.data(), 8, &deleted);
    RstRoot* node = rst_create_object_reader_raw(storage, gray(4, 2), 4, false, false);
    ASSERT_TRUE(node);
    EXPECT_EQ(read_all(node).size(), 2u);
    // Ending the reader also deletes the storage it was given.
    node->end();
    EXPECT_TRUE(deleted);

    deleted = false;
    // Lives on the stack, so it must not be deleted by anyone else. The stride of 0 makes create
    // fail, and ownership passes only on success.
    WatchedStorage kept(bytes.data(), 8, &deleted);
    EXPECT_EQ(rst_create_object_reader_raw(&kept, gray(4, 2), 0, false, false), nullptr);
    EXPECT_FALSE(deleted) << "a failed create leaves the storage to the caller";

    auto* code_storage = new WatchedStorage(bytes.data(), 8, &deleted);
    RstNodePtr code(rst_create_object_reader_code(code_storage, RstHeader(), false));
    ASSERT_TRUE(code);
    // With no chunk size given, the code reader uses 8192.
    EXPECT_EQ(code.as<RstRead>()->line_bytes(), 8192);
    code.reset();
    EXPECT_TRUE(deleted);
}

TEST_F(ReadRaw, CodeReaderDeliversChunksAndRefusesToSkip) {
    std::vector<uint8_t> bytes = counting_bytes(25);
    ByteArrayInputStorage storage(bytes.data(), 25);
    // Starting at 3 leaves 22 of the 25 bytes, delivered as 10, 10 and 2 before the 0 that marks
    // the end.
    storage.seek_from_begin(3);
    RstNodePtr node(RstReadCode::create(&storage, 10, RstHeader(), false));
    auto* reader = node.as<RstRead>();
    std::vector<uint8_t> chunk(10);
    EXPECT_EQ(reader->read(chunk.data()), 10);
    EXPECT_EQ(chunk[0], 3);
    EXPECT_EQ(reader->read(chunk.data()), 10);
    EXPECT_EQ(reader->read(chunk.data()), 2);
    EXPECT_EQ(reader->read(chunk.data()), 0);
    // Skipping nothing is allowed and silent; a real skip is unsupported, because chunks of code
    // are not lines.
    EXPECT_EQ(reader->skip(0), 0u);
    EXPECT_TRUE(scope.failures().empty());
    EXPECT_EQ(reader->skip(1), 0u);
    EXPECT_EQ(scope.failures().back(), RST_E_UNSUPPORTED);
    EXPECT_EQ(scope.failure_texts().back(), "RstReadCode::skip()");
    reader->reset();
    EXPECT_EQ(reader->read(chunk.data()), 10);
    EXPECT_EQ(chunk[0], 3) << "reset returns to the start of the code";

    storage.seek_from_begin(20);
    // Five bytes are left after position 20, but the size of 4 passed to this overload holds the
    // read to 4.
    RstNodePtr sized(RstReadCode::create(&storage, RstHeader(), 4, false));
    EXPECT_EQ(sized.as<RstRead>()->read(chunk.data()), 4);
    EXPECT_EQ(RstReadCode::create(nullptr, RstHeader(), false), nullptr);
}

} // namespace
