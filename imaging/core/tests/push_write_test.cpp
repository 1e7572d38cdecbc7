/*
 * Tests writers that are handed one line at a time and emit a varying amount of code, and the two
 * adapters that turn them into step-by-step writing or reading. TestPushWriter emits a scripted
 * number of bytes per line, each a copy of the line's first byte, so the output shows which line
 * it came from. RstPushPullWriteBridge pulls lines from a reader and pushes them into such a
 * writer, while TestEncoder collects the code in memory and hands it out in chunks. Tests look at
 * the push count to see when the next line is asked for.
 */
#include "imaging/core/create.h"
#include "imaging/core/encode_by_push_writer.h"
#include "imaging/core/file_storage.h"
#include "imaging/core/push_pull_bridge.h"
#include "imaging/core/read_raw.h"

#include <gtest/gtest.h>

#include "imaging/core/tests/storage_test_support.h"

namespace {

RstHeader gray(int width, int height) {
    return RstHeader(width, height, 8, 1, rst_color_type_gray());
}

// Lays an input storage over the output's memory and copies out everything written so far.
std::vector<uint8_t> contents(MemoryOutputStorage& out) {
    MemoryInputStorage in(out);
    std::vector<uint8_t> bytes(size_t(in.size()));
    in.read(bytes.data(), in.size());
    return bytes;
}

// Emits `per_line[i]` code bytes (the line's first byte repeated) for line
// i, and a 2-byte trailer when it ends; counts the lines pushed.
class TestPushWriter : public RstPushWrite {
public:
    TestPushWriter(OutputStorage* out, const RstHeader& header, std::vector<int> per_line,
                   int bit_reverse = 0, int buffer_size = 0, int* ended = nullptr)
        : RstPushWrite(out, header, bit_reverse, buffer_size), per_line_(std::move(per_line)),
          ended_(ended) {}
    // The return value is the line's width, however many code bytes were emitted, even none. Lines
    // past the end of per_line_ emit nothing, so an empty list makes a writer that produces only
    // its trailer.
    int write(const uint8_t* line) override {
        int n = pushed < int(per_line_.size()) ? per_line_[size_t(pushed)] : 0;
        ++pushed;
        for (int i = 0; i < n; ++i) {
            output()->put(line[0]);
        }
        return header_.width;
    }
    // The base end() comes last because the trailer still goes through output() and the counter is
    // reached through a member.
    void end() override {
        output()->put(0xFF);
        output()->put(0xD9);
        if (ended_) {
            ++*ended_;
        }
        RstPushWrite::end();
    }
    bool has_bit_reverser() const { return bit_reverser_ != nullptr; }
    bool has_buffer() const { return output_buffer_ != nullptr; }

    static TestPushWriter* create(OutputStorage* out, const RstHeader& header,
                                  std::vector<int> per_line, int bit_reverse = 0,
                                  int buffer_size = 0, int* ended = nullptr) {
        // The holder owns the new writer until rst_create_end() hands it out as a plain pointer,
        // which must later be finished with end().
        RstPushWritePtr holder(
            new TestPushWriter(out, header, std::move(per_line), bit_reverse, buffer_size, ended));
        return rst_create_end<TestPushWriter>(holder);
    }

    int pushed = 0;

private:
    std::vector<int> per_line_;
    // May be null. Otherwise the counter must outlive the writer, since end() increments it.
    int* ended_;
};

// Supplies what the base class needs to act as a reader of code: the header to announce, the push
// writer to feed, and the size of the chunks.
class TestEncoder : public RstEncodeByPushWriter {
public:
    TestEncoder(RstRoot* input, std::vector<int> per_line, int chunk)
        : RstEncodeByPushWriter(input), per_line_(std::move(per_line)), chunk_(chunk) {}
    void header(RstHeader& header) const override {
        input()->header(header);
        header.encoding_form = 4;
    }
    RstPushWrite* create_push_writer() override {
        RstHeader h(*input());
        // The writer emits into code_memory(), where the base class finds the bytes to deliver.
        // per_line_ is passed as a copy, so a further call would start with the same script.
        last = TestPushWriter::create(&code_memory(), h, per_line_);
        return last;
    }
    int chunk_size() override { return chunk_; }

    static TestEncoder* create(RstRoot* input, std::vector<int> per_line, int chunk) {
        RstInputGuard guard(input);
        return rst_create_end(new TestEncoder(input, std::move(per_line), chunk), guard);
    }

    // Kept only so that tests can read the push count; they never end it themselves.
    TestPushWriter* last = nullptr;

private:
    std::vector<int> per_line_;
    int chunk_;
};

class PushWrite : public ::testing::Test {
protected:
    ObserverScope scope;
    // Twelve lines of four bytes counting up from 0, so line y begins with 4 * y.
    std::vector<uint8_t> rows = counting_bytes(4 * 12, 0);
};

// Each writer asks for a buffer of 8192, but only those on the file get one. Flag 2 gives no
// reverser, so the flag is not a plain yes or no.
TEST_F(PushWrite, OnlyFlagOneAsksForBitReversalAndMemoryGetsNoBuffer) {
    ScratchDir dir;
    FileOutputStorage file(dir.file("push.bin"));
    MemoryOutputStorage memory;
    struct Case {
        OutputStorage* out;
        int bit_reverse;
        bool reverser;
        bool buffer;
    } cases[] = {{&file, 1, true, true}, {&file, 2, false, true}, {&memory, 1, true, false}};
    for (const Case& c : cases) {
        TestPushWriter* w = TestPushWriter::create(c.out, gray(4, 1), {}, c.bit_reverse, 8192);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->has_bit_reverser(), c.reverser) << c.bit_reverse;
        EXPECT_EQ(w->has_buffer(), c.buffer);
        w->end();
    }
    // An empty holder stands for a failed allocation: the result is null and rst_create_end()
    // reports it under its own name.
    RstPushWritePtr empty;
    EXPECT_EQ(rst_create_end(empty), nullptr);
    EXPECT_EQ(scope.failure_texts().back(), "rst_create_end()");
}

TEST_F(PushWrite, BridgePushesLinesUntilCodeAppears) {
    RstRoot* reader = RstReadRawFromByteArray::create(rows.data(), gray(4, 12), 4, false, false);
    MemoryOutputStorage out;
    int ended = 0;
    std::vector<int> per_line(12, 0);
    per_line[9] = 3; // nothing for ten lines, then three bytes
    per_line[11] = 1;
    TestPushWriter* writer = TestPushWriter::create(&out, gray(4, 12), per_line, 0, 0, &ended);
    RstPushPullWriteBridge* bridge = RstPushPullWriteBridge::create(reader, writer, &out);
    ASSERT_TRUE(bridge);
    EXPECT_EQ(bridge->write(), 3);
    EXPECT_EQ(writer->pushed, 10) << "ten lines in one step";
    EXPECT_EQ(bridge->write(), 1);
    EXPECT_EQ(bridge->write(), 0);
    EXPECT_EQ(RstHeader(*bridge).width, 4) << "the push writer's header";
    bridge->end();
    EXPECT_EQ(ended, 1) << "the bridge ends its push writer";
    std::vector<uint8_t> expect = {36, 36, 36, 44, 0xFF, 0xD9};
    EXPECT_EQ(contents(out), expect);
}

TEST_F(PushWrite, BridgeRefusesMissingPartsAndLeavesThemToTheCaller) {
    RstRoot* reader = RstReadRawFromByteArray::create(rows.data(), gray(4, 12), 4, false, false);
    MemoryOutputStorage out;
    int ended = 0;
    TestPushWriter* writer = TestPushWriter::create(&out, gray(4, 12), {}, 0, 0, &ended);
    EXPECT_EQ(RstPushPullWriteBridge::create(reader, nullptr, &out), nullptr);
    EXPECT_EQ(scope.failures().back(), RST_E_INVALID);
    EXPECT_EQ(RstPushPullWriteBridge::create(reader, writer, nullptr), nullptr);
    EXPECT_EQ(scope.failure_texts().back(), "RstPushPullWriteBridge::create()");
    // A refused create must not end the parts it was given. The reader can still deliver a line,
    // and the test ends both parts itself.
    EXPECT_EQ(ended, 0);
    uint8_t line[4];
    EXPECT_EQ(dynamic_cast<RstRead*>(reader)->read(line), 4) << "the input is intact";
    writer->end();
    reader->end();
}

TEST_F(PushWrite, EncodeNodeDeliversCodeInChunks) {
    RstRoot* reader = RstReadRawFromByteArray::create(rows.data(), gray(4, 3), 4, false, false);
    // The first line makes 250 bytes, delivered as 100, 100 and 50. The second line's 30 bytes are
    // not joined to the 50, so a short chunk does not mean the end; only 0 does.
    TestEncoder* encoder = TestEncoder::create(reader, {250, 30}, 100);
    ASSERT_TRUE(encoder);
    EXPECT_EQ(encoder->line_bytes(), 100);
    std::vector<uint8_t> chunk(100);
    EXPECT_EQ(encoder->read(chunk.data()), 100);
    EXPECT_EQ(encoder->read(chunk.data()), 100);
    EXPECT_EQ(encoder->last->pushed, 1);
    EXPECT_EQ(encoder->read(chunk.data()), 50);
    EXPECT_EQ(encoder->last->pushed, 1) << "the next line only when all was delivered";
    EXPECT_EQ(encoder->read(chunk.data()), 30);
    EXPECT_EQ(chunk[0], 4) << "the second line's code";
    EXPECT_EQ(encoder->read(chunk.data()), 0) << "the third line emits nothing; then the end";
    // Chunks of code are not lines, so skipping is refused with a report and a count of 0.
    EXPECT_EQ(encoder->skip(1), 0u);
    EXPECT_EQ(scope.failure_texts().back(), "RstEncodeByPushWriter::skip()");
    encoder->reset();
    EXPECT_EQ(encoder->read(chunk.data()), 100);
    EXPECT_EQ(chunk[0], 0);
    encoder->end();
}

} // namespace
