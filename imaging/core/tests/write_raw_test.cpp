/*
 * Builds short pipelines of a reader, a writer and an output storage, drives them to the end and
 * compares the stored bytes with a hand-made expectation. The output is compared after end(),
 * because that call writes out whatever the writer still holds. Failures go to the observer in the
 * fixture, and the refusal and error tests look at its latest entry. Bottom-up output has two
 * routes, one for lines that must be read in order and one for lines already in memory, so two
 * tests run the same rows through both. The full-disk test also uses the shared status context and
 * resets it between its blocks.
 */
#include "imaging/core/byte_array_storage.h"
#include "imaging/core/create.h"
#include "imaging/core/file_storage.h"
#include "imaging/core/memory_storage.h"
#include "imaging/core/read_code.h"
#include "imaging/core/read_raw.h"
#include "imaging/core/write_code.h"
#include "imaging/core/write_raw.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "imaging/core/tests/storage_test_support.h"

namespace {

// One 8-bit sample per pixel makes a line exactly `width` bytes, which ShortReader relies on when
// it returns the width as its line size.
RstHeader gray(int width, int height) {
    return RstHeader(width, height, 8, 1, rst_color_type_gray());
}

// Reads through a second storage opened on the same data, so the position of `out` is neither used
// nor moved here.
std::vector<uint8_t> contents(MemoryOutputStorage& out) {
    MemoryInputStorage in(out);
    std::vector<uint8_t> bytes(size_t(in.size()));
    in.read(bytes.data(), in.size());
    return bytes;
}

// Answers every move with 0, as a storage that cannot seek.
class StuckOutput : public StreamDecorator<OutputStorage> {
public:
    using StreamDecorator<OutputStorage>::StreamDecorator;
    // tell() is not overridden, so a bottom-up writer still learns its start position in
    // initiate() and meets the refusal only when it places a block.
    int move(int) override { return 0; }
    int seek_from_begin(int) override { return 0; }
};

// Announces its header's height and delivers only `lines` counting lines.
class ShortReader : public RstRead {
public:
    ShortReader(RstHeader h, int lines) : h_(std::move(h)), lines_(lines) {}
    void header(RstHeader& h) const override { h = h_; }
    int read(uint8_t* line) override {
        // A return of 0 is how a reader says it has ended; the writer then stops even though the
        // header promised more lines.
        if (given_ == lines_) {
            return 0;
        }
        for (int i = 0; i < h_.width; ++i) {
            // Values run on from line to line and start at 1, so no delivered byte of a small
            // image can be mistaken for zero fill: width 4 gives 1 2 3 4, then 5 6 7 8.
            line[i] = uint8_t(given_ * h_.width + i + 1);
        }
        ++given_;
        return h_.width;
    }
    void reset() override { given_ = 0; }
    int line_bytes() const override { return h_.width; }
    static ShortReader* create(RstHeader h, int lines) {
        RstNodePtr holder(new ShortReader(std::move(h), lines));
        return rst_create_end<ShortReader>(holder);
    }

private:
    RstHeader h_;
    int lines_;
    int given_ = 0;
};

// The scope is a member, so each test starts with a fresh observer and an empty failure list.
class WriteRaw : public ::testing::Test {
protected:
    ObserverScope scope;
};

TEST_F(WriteRaw, BottomUpLinesLandFromTheEndBackwards) {
    // Small pages fit one block; longer ones split into several blocks, lines
    // of half a megabyte and more down to one line per block. Lines read from
    // a storage are gathered from the end backwards; lines that lie in memory
    // are copied in file order: the same file either way.
    struct Case {
        int line;
        int height;
    } cases[] = {{4, 3}, {4, 1}, {100000, 23}, {(1 << 20) + 3, 7}, {4 << 20, 3}};
    // With blocks of 524288 bytes, lines of 100000 bytes go 5 to a block, so 23 lines make four
    // full blocks and one of 3. The two longest lines exceed a block, which leaves one line each.
    // Height 1 is the case where the file need not be extended before the first block.
    for (const Case& c : cases) {
        for (const bool in_memory : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.line << " x " << c.height
                                            << (in_memory ? " in memory" : " from a storage"));
            std::vector<uint8_t> rows(size_t(c.line) * c.height);
            for (size_t i = 0; i < rows.size(); ++i) {
                // The row number is added because i * 7 alone repeats every 256 bytes: with lines
                // of 4 << 20 bytes all rows would be equal, and a wrong row order would go
                // unnoticed.
                rows[i] = uint8_t(i * 7 + i / size_t(c.line));
            }
            MemoryOutputStorage source;
            ASSERT_EQ(source.write(rows.data(), int(rows.size())), int(rows.size()));
            MemoryInputStorage source_in(source);
            RstRoot* reader =
                in_memory ? RstReadRawFromByteArray::create(rows.data(), gray(c.line, c.height),
                                                            c.line, false, false)
                          : RstReadRaw::create(&source_in, gray(c.line, c.height), unsigned(c.line),
                                               false, false);
            MemoryOutputStorage out;
            // The region then starts at offset 2, so a writer that computed positions from 0
            // instead of from where the storage stood would overwrite these bytes.
            ASSERT_EQ(out.write("HD", 2), 2) << "a header before the rows";
            RstWriteRaw* writer = RstWriteRaw::create(reader, &out, c.line, true, false);
            ASSERT_TRUE(writer);
            EXPECT_EQ(rst_drive_writer(*writer), 1);
            writer->end();
            std::vector<uint8_t> expect = {'H', 'D'};
            for (int y = c.height - 1; y >= 0; --y) {
                expect.insert(expect.end(), rows.begin() + ptrdiff_t(y) * c.line,
                              rows.begin() + ptrdiff_t(y + 1) * c.line);
            }
            EXPECT_TRUE(contents(out) == expect);
        }
    }
}

TEST_F(WriteRaw, BottomUpInputEndingEarlyKeepsTheLinesItDelivered) {
    MemoryOutputStorage out;
    RstWriteRaw* writer =
        RstWriteRaw::create(ShortReader::create(gray(4, 4), 2), &out, 4, true, false);
    ASSERT_TRUE(writer);
    // The two lines fill the block from its end, at offsets 12 and 8. The third read returns 0,
    // and write_block() places the 8 gathered bytes at (4 - 2) * 4 = 8. Bytes 0 to 7 are the gap
    // left by extending the file beforehand, and they read as zeros.
    rst_drive_writer(*writer);
    writer->end();
    std::vector<uint8_t> expect = {0, 0, 0, 0, 0, 0, 0, 0, 5, 6, 7, 8, 1, 2, 3, 4};
    EXPECT_EQ(contents(out), expect);
}

TEST_F(WriteRaw, BottomUpOverAStorageThatCannotSeekFailsWith16) {
    // Lines read one by one are placed by seeking; lines that lie in memory
    // go out front to back and need no seek.
    std::vector<uint8_t> rows = counting_bytes(12, 1);
    MemoryOutputStorage source;
    ASSERT_EQ(source.write(rows.data(), 12), 12);
    MemoryInputStorage source_in(source);
    for (const bool in_memory : {false, true}) {
        SCOPED_TRACE(in_memory ? "in memory" : "from a storage");
        RstRoot* reader =
            in_memory ? RstReadRawFromByteArray::create(rows.data(), gray(4, 3), 4, false, false)
                      : RstReadRaw::create(&source_in, gray(4, 3), 4, false, false);
        MemoryOutputStorage memory;
        StuckOutput stuck(&memory);
        // These two bytes matter for the seeking route: its single block belongs at offset 2, so
        // the answer 0 is seen as a failed seek. With the region at offset 0, that answer would
        // look like success.
        ASSERT_EQ(stuck.write("HD", 2), 2);
        RstWriteRaw* writer = RstWriteRaw::create(reader, &stuck, 4, true, false);
        ASSERT_TRUE(writer);
        if (in_memory) {
            // This route only compares tell() with the region's start and then writes the 12 bytes
            // in one block, so the refused seeks are never asked for.
            EXPECT_EQ(rst_drive_writer(*writer), 1);
            writer->end();
            const std::vector<uint8_t> expect = {'H', 'D', 9, 10, 11, 12, 5, 6, 7, 8, 1, 2, 3, 4};
            EXPECT_EQ(contents(memory), expect);
            continue;
        }
        EXPECT_EQ(rst_drive_writer(*writer), RST_E_SEEK_BACK);
        EXPECT_EQ(writer->status(), RST_E_SEEK_BACK);
        EXPECT_EQ(scope.failure_texts().back(), "RstWriteRaw::write() - can't seek.");
        // The failed block has already been dropped and the status is below 1, so end() does not
        // try to place it again.
        writer->end();
    }
}

TEST_F(WriteRaw, PaddedLinesArePaddedWithZerosAndBufferSizesFollowTheLineSize) {
    // Hand out and free junk-filled blocks of the scratch size first, so that
    // an uncleared scratch line would show it.
    for (int i = 0; i < 16; ++i) {
        void* junk = std::malloc(8);
        std::memset(junk, 0xEE, 8);
        std::free(junk);
    }
    std::vector<uint8_t> rows = counting_bytes(12, 1);
    RstRoot* reader = RstReadRawFromByteArray::create(rows.data(), gray(6, 2), 6, false, false);
    MemoryOutputStorage out;
    // The reader fills 6 bytes of an 8-byte scratch line and all 8 are written. The last two are
    // never touched after allocation, so they stay zero on each line only because the scratch is
    // cleared at the start.
    RstWriteRaw* writer = RstWriteRaw::create(reader, &out, 8, false, false);
    ASSERT_TRUE(writer);
    EXPECT_EQ(rst_drive_writer(*writer), 1);
    writer->end();
    std::vector<uint8_t> expect = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    EXPECT_EQ(contents(out), expect);

    // The buffer holds whole lines: 8192 / 100 = 81 lines give 8100 bytes. A line of 8192 still
    // fits once, a longer one gets no buffer, and bottom-up output gets none because the writer
    // gathers its own blocks.
    struct Case {
        int line;
        bool bottom_up;
        int buffer;
    } cases[] = {{100, false, 8100}, {10000, false, 0}, {8192, false, 8192}, {100, true, 0}};
    for (const Case& c : cases) {
        std::vector<uint8_t> one(size_t(c.line));
        RstRoot* r =
            RstReadRawFromByteArray::create(one.data(), gray(c.line, 1), c.line, false, false);
        MemoryOutputStorage sink;
        RstWriteRaw* w = RstWriteRaw::create(r, &sink, c.line, c.bottom_up, false);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->buffer_size(), c.buffer) << c.line;
        w->end();
    }
}

TEST_F(WriteRaw, CreateChecksInOrder) {
    std::vector<uint8_t> bytes(16);
    ByteArrayInputStorage storage(bytes.data(), 16);
    RstRoot* code = RstReadCode::create(&storage, gray(4, 4), false);
    ASSERT_TRUE(code);
    // The storage and line size are invalid too, so the reported code shows which check ran first.
    EXPECT_EQ(RstWriteRaw::create(code, nullptr, 0, false, false), nullptr);
    EXPECT_EQ(scope.failures().back(), RST_E_UNSUPPORTED) << "the coded input is refused first";
    code->end();

    RstRoot* reader = RstReadRawFromByteArray::create(bytes.data(), gray(4, 4), 4, false, false);
    MemoryOutputStorage out;
    // Size 0 has to be refused before the writer is constructed, since the constructor divides by
    // the line size to choose its buffer.
    EXPECT_EQ(RstWriteRaw::create(reader, &out, 0, false, false), nullptr);
    EXPECT_EQ(scope.failures().back(), RST_E_INVALID);
    EXPECT_EQ(RstWriteRaw::create(reader, nullptr, 4, false, false), nullptr);
    out.close();
    EXPECT_EQ(RstWriteRaw::create(reader, &out, 4, false, false), nullptr) << "failed storage";
    EXPECT_EQ(scope.failure_texts().back(), "RstWriteRaw::create()");
    // A refused create leaves the input with the caller: this one reader went through three
    // refusals and still has to be ended here.
    reader->end();

    RstHeader coded = gray(4, 4);
    // The reader is not a coded-data reader, so it passes the first check and is refused only for
    // a header whose form is not raw.
    coded.encoding_form = 4;
    RstRoot* coded_raw = RstReadRawFromByteArray::create(bytes.data(), coded, 4, false, false);
    MemoryOutputStorage sink;
    EXPECT_EQ(RstWriteRaw::create(coded_raw, &sink, 4, false, false), nullptr);
    EXPECT_EQ(scope.failures().back(), RST_E_HEADER);
    coded_raw->end();
}

TEST_F(WriteRaw, WriteMemoryFillsTheCallersBlock) {
    std::vector<uint8_t> rows = counting_bytes(8, 1);
    RstRoot* reader = RstReadRawFromByteArray::create(rows.data(), gray(4, 2), 4, false, false);
    uint8_t block[10];
    // The fill value makes unwritten bytes visible: the fifth byte of each 5-byte line must turn
    // from 0xAA to 0.
    std::memset(block, 0xAA, sizeof block);
    RstWriteMemory* writer = RstWriteMemory::create(reader, block, 5, 10);
    ASSERT_TRUE(writer);
    EXPECT_EQ(rst_drive_writer(*writer), 1);
    writer->end();
    // The block is a local array still read after end(); the writer deletes its storage object,
    // while the memory stays the caller's.
    const uint8_t expect[10] = {1, 2, 3, 4, 0, 5, 6, 7, 8, 0};
    EXPECT_EQ(std::memcmp(block, expect, 10), 0);
    EXPECT_EQ(RstWriteMemory::create(nullptr, block, 5, 10), nullptr);
    EXPECT_EQ(scope.failure_texts().back(), "RstWriteMemory::create");
}

TEST_F(WriteRaw, WriteCodeCopiesChunksBitReversedOnRequest) {
    std::vector<uint8_t> code = counting_bytes(9000);
    ByteArrayInputStorage storage(code.data(), 9000);
    RstRoot* reader = RstReadCode::create(&storage, RstHeader(), false);
    MemoryOutputStorage out;
    RstWriteCode* writer = RstWriteCode::create(reader, &out, true);
    ASSERT_TRUE(writer);
    // Each call passes on one chunk, so 9000 bytes come as 8192 and 808, and the next call returns
    // 0 for the end.
    EXPECT_EQ(writer->write(), 8192);
    EXPECT_EQ(writer->write(), 808);
    EXPECT_EQ(writer->write(), 0);
    writer->end();
    std::vector<uint8_t> back = contents(out);
    ASSERT_EQ(back.size(), 9000u);
    // Byte 1 is 0x01 in the input and 0x80 with its bits reversed; byte 0 would prove nothing, as
    // 0 reads the same both ways.
    EXPECT_EQ(back[1], 0x80);

    ByteArrayInputStorage empty(code.data(), 0);
    RstRoot* none = RstReadCode::create(&empty, RstHeader(), false);
    RstWriteCode* idle = RstWriteCode::create(none, &out, false);
    EXPECT_EQ(idle->write(), 0);
    idle->end();
}

TEST_F(WriteRaw, FullDiskIsReportedByTheWriterOrTheStorage) {
    if (access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "/dev/full is not available";
    }
    // These 20000 bytes exceed twice the writer's 8100-byte buffer, so the first write-out fails
    // while lines are still arriving rather than in end().
    std::vector<uint8_t> rows(100 * 200, 7);
    {
        // Unbuffered descriptor storage: the writer's own buffer fails to
        // write out and the writer stops with -11.
        FileOutputStorage file("/dev/full");
        RstRoot* reader =
            RstReadRawFromByteArray::create(rows.data(), gray(100, 200), 100, false, false);
        RstWriteRaw* writer = RstWriteRaw::create(reader, &file, 100, false, false);
        ASSERT_TRUE(writer);
        EXPECT_EQ(rst_drive_writer(*writer), RST_E_IO);
        // Must stop the test when the list is empty, because back() on an empty vector is
        // undefined.
        ASSERT_FALSE(scope.failure_texts().empty());
        EXPECT_EQ(scope.failure_texts().back(), "RstWriteRaw::write() - can't write.");
        writer->end();
    }
    rst_status_context()->exchange_status(RST_OK);
    {
        // A stdio storage takes the bytes into its buffer; its close fails.
        BufferedFileOutputStorage file(std::fopen("/dev/full", "wb"));
        RstRoot* reader =
            RstReadRawFromByteArray::create(rows.data(), gray(100, 200), 100, false, false);
        RstWriteRaw* writer = RstWriteRaw::create(reader, &file, 100, false, false);
        rst_drive_writer(*writer);
        writer->end();
        // Drops whatever the drive and end() recorded, so the status checked below can only come
        // from close().
        rst_status_context()->exchange_status(RST_OK);
        file.close();
        EXPECT_TRUE(file.io_failed());
        EXPECT_EQ(rst_status_context()->last_status(), RST_E_IO);
    }
    rst_status_context()->exchange_status(RST_OK);
    {
        // Bottom-up over a stdio storage: the buffer goes out while the writer
        // seeks back, and the failure is the write's (-11), not the seek's.
        BufferedFileOutputStorage file(std::fopen("/dev/full", "wb"));
        RstRoot* reader =
            RstReadRawFromByteArray::create(rows.data(), gray(100, 200), 100, false, false);
        // Bottom-up asks for a buffer size of 0, so the storage's own stdio buffer is left as it
        // is.
        RstWriteRaw* writer = RstWriteRaw::create(reader, &file, 100, true, false);
        ASSERT_TRUE(writer);
        EXPECT_EQ(rst_drive_writer(*writer), RST_E_IO);
        ASSERT_FALSE(scope.failure_texts().empty());
        EXPECT_EQ(scope.failure_texts().back(), "RstWriteRaw::write() - can't write.");
        writer->end();
    }
}

} // namespace
