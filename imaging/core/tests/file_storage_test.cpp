/*
 * Runs the file-backed storages, one kind over stdio streams and one over descriptors, through the
 * same expectations about positions, clamping, skipping, failure and reopening. Output is checked
 * by closing or destroying the storage and then reading the file's bytes back, because buffered
 * bytes reach the file only when they are written out. Failures show up as short counts, as state
 * flags and as a status in the shared context, which the tests reset between steps so that an old
 * error does not pass for a new one. The last test compares the buffered storages with in-memory
 * ones over random sequences of operations.
 */
#include "imaging/core/file_storage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <random>
#include <unistd.h>

#include "imaging/core/byte_array_storage.h"
#include "imaging/core/memory_storage.h"

#include "imaging/core/tests/storage_test_support.h"

namespace {

// Both output file storages behind one factory, so that every case runs on
// the buffered stdio storage and on the descriptor storage.
struct OutputKind {
    const char* name;
    std::function<std::unique_ptr<OutputStorage>(const std::string&)> open;
};

const OutputKind kOutputKinds[] = {
    {"buffered",
     [](const std::string& path) -> std::unique_ptr<OutputStorage> {
         // Mode w+b empties an existing file. The storage takes the stream over, so the tests do
         // not close it themselves.
         FILE* f = std::fopen(path.c_str(), "w+b");
         return f ? std::make_unique<BufferedFileOutputStorage>(f) : nullptr;
     }},
    {"descriptor",
     [](const std::string& path) -> std::unique_ptr<OutputStorage> {
         // A path that cannot be opened ends in an exception here, not in a null pointer as with
         // the stdio kind.
         return std::make_unique<FileOutputStorage>(path);
     }},
};

class FileStorages : public ::testing::Test {
protected:
    ScratchDir dir;
    // Collects the failures reported while a test runs, so that a test can assert that there were
    // none.
    ObserverScope scope;
};

TEST_F(FileStorages, OutputSkipExtendsWithZerosAndLeavesWrittenBytesIntact) {
    for (const OutputKind& kind : kOutputKinds) {
        SCOPED_TRACE(kind.name);
        std::string path = dir.file(std::string(kind.name) + ".bin");
        std::vector<uint8_t> ten = counting_bytes(10, 1);
        {
            auto out = kind.open(path);
            ASSERT_TRUE(out && !out->fail());
            ASSERT_EQ(out->write(ten.data(), 10), 10);
            // A skip of zero or less does nothing and is no error.
            EXPECT_EQ(out->skip(0), 0);
            EXPECT_EQ(out->skip(-3), 0);
            EXPECT_EQ(out->skip(5), 5);
            EXPECT_EQ(out->tell(), 15);
            EXPECT_EQ(out->size(), 15);
            // Back inside the data: skipping over it must not write zeros.
            EXPECT_EQ(out->seek_from_begin(2), 2);
            EXPECT_EQ(out->skip(4), 4);
            EXPECT_EQ(out->tell(), 6);
            EXPECT_EQ(out->put(0xAB), 0xAB);
            // A skip that starts inside the data and ends past it.
            EXPECT_EQ(out->seek_from_begin(12), 12);
            EXPECT_EQ(out->skip(6), 6);
            EXPECT_EQ(out->size(), 18);
        }
        // Only index 6, where the skip from 2 over 4 bytes ended, differs from the ten bytes
        // written.
        std::vector<uint8_t> expect = ten;
        expect[6] = 0xAB;
        expect.resize(18, 0);
        EXPECT_EQ(kv::test::read_bytes(path), expect);
    }
}

TEST_F(FileStorages, OutputMoveIsClampedAndUnputStepsBack) {
    for (const OutputKind& kind : kOutputKinds) {
        SCOPED_TRACE(kind.name);
        auto out = kind.open(dir.file(std::string("m-") + kind.name));
        std::vector<uint8_t> six = counting_bytes(6);
        ASSERT_EQ(out->write(six.data(), 6), 6);
        EXPECT_EQ(out->move(0), 0);
        // The return value is the distance really moved. From 6, +10 gives 0 and -4 leads to 2, so
        // -100 can give only -2.
        EXPECT_EQ(out->move(10), 0) << "already at the end";
        EXPECT_EQ(out->move(-4), -4);
        EXPECT_EQ(out->move(-100), -2);
        EXPECT_EQ(out->tell(), 0);
        // At position 0 there is nothing to step back over, so unput() reports false and the
        // position stays.
        EXPECT_FALSE(out->unput());
        EXPECT_TRUE(out->to_end());
        EXPECT_TRUE(out->unput());
        EXPECT_EQ(out->tell(), 5);
        EXPECT_EQ(out->seek_from_end(-2), -2);
        EXPECT_EQ(out->tell(), 4);
    }
}

TEST_F(FileStorages, InputStoragesReadSeekAndUnget) {
    std::string path = dir.file("in.bin");
    write_bytes(path, counting_bytes(10, 100));
    BufferedFileInputStorage buffered(64);
    FileInputStorage plain;
    ASSERT_TRUE(buffered.open(path));
    ASSERT_TRUE(plain.open(path));
    for (InputStorage* in : std::initializer_list<InputStorage*>{&buffered, &plain}) {
        SCOPED_TRACE(in == &plain ? "descriptor" : "buffered");
        EXPECT_FALSE(in->unget()) << "nothing before position 0";
        EXPECT_EQ(in->tell(), 0);
        EXPECT_EQ(in->get(), 100);
        EXPECT_TRUE(in->unget());
        EXPECT_EQ(in->get(), 100);
        // Four before the end is index 6, which holds 100 + 6 = 106. Reading it leaves three bytes
        // for the request of eight.
        EXPECT_EQ(in->seek_from_end(-4), -4);
        EXPECT_EQ(in->get(), 106);
        uint8_t buf[8] = {};
        EXPECT_EQ(in->read(buf, 8), 3) << "a read across the end returns what remained";
        EXPECT_EQ(buf[2], 109);
        EXPECT_TRUE(in->eof());
        EXPECT_EQ(in->get(), -1);
        EXPECT_EQ(in->read(buf, 8), 0);
        EXPECT_EQ(in->seek_from_begin(50), 10) << "clamped to the size";
        EXPECT_EQ(in->move(-100), -10);
        EXPECT_EQ(in->size(), 10);
    }
    // The loop left the position at 0. Flushing an input may drop what was read ahead, but must
    // not show that in the position.
    EXPECT_TRUE(buffered.flush()) << "read-ahead leaves the position";
    EXPECT_EQ(buffered.tell(), 0);
    // Short reads, clamped moves and an unget() at the start are normal answers, not reported
    // failures.
    EXPECT_TRUE(scope.failures().empty());
}

TEST_F(FileStorages, EmptyAndMissingInputFiles) {
    std::string empty = dir.file("empty.bin");
    write_bytes(empty, {});
    FileInputStorage in;
    ASSERT_TRUE(in.open(empty));
    // The end is known before the first read, unlike feof(), which turns true only after a read
    // has run into it.
    EXPECT_TRUE(in.eof());
    // Opening another path on a storage in use gives up the earlier file: after the failure it is
    // in the failed state.
    EXPECT_FALSE(in.open(dir.file("missing.bin")));
    EXPECT_TRUE(in.fail());
    BufferedFileInputStorage bin(0);
    EXPECT_FALSE(bin.open(dir.file("missing.bin")));
    EXPECT_TRUE(bin.fail());
    // A closed stream answers like the end of data instead of crashing.
    uint8_t byte = 0;
    EXPECT_EQ(bin.get(), -1);
    EXPECT_EQ(bin.read(&byte, 1), 0);
    EXPECT_EQ(bin.tell(), -1);
    EXPECT_EQ(bin.move(3), 0);
    EXPECT_FALSE(bin.to_begin());
    EXPECT_TRUE(bin.open(empty)) << "can be opened again after a failure";
}

TEST_F(FileStorages, CreateInputStorageOverWhatWasWritten) {
    std::string path = dir.file("round.bin");
    {
        FileOutputStorage out(path);
        std::vector<uint8_t> bytes = counting_bytes(7, 3);
        ASSERT_EQ(out.write(bytes.data(), 7), 7);
        std::unique_ptr<InputStorage> in(out.create_input_storage());
        ASSERT_TRUE(in && !in->fail());
        EXPECT_EQ(in->size(), 7);
        EXPECT_EQ(in->get(), 3);
        // The input storage opens the file by the name the output was built with, and carries that
        // name itself. The cast to a reference throws if the object is not Namable.
        EXPECT_EQ(dynamic_cast<Namable&>(*in).name(), path);
    }
    FILE* f = std::fopen(dir.file("stream.bin").c_str(), "wb");
    BufferedFileOutputStorage out(f);
    // The result is an object in the failed state, not a null pointer, so callers must check
    // fail() as well.
    std::unique_ptr<InputStorage> in(out.create_input_storage());
    ASSERT_TRUE(in);
    EXPECT_TRUE(in->fail()) << "a storage built over a stream has no name to open";
}

TEST_F(FileStorages, FileOutputStorageThrowsWhenThePathCannotBeOpened) {
    try {
        // Opening a file for writing can create the file but not the missing folders above it.
        FileOutputStorage out(dir.file("no/such/folder/x.bin"));
        FAIL() << "no exception";
    } catch (const FileBase::file_open_error& e) {
        EXPECT_STREQ(e.what(), "FileOutputStorage::FileOutputStorage()");
    }
}

TEST_F(FileStorages, SecondBufferSizeReopensTheStreamAndKeepsTheBytes) {
    std::string path = dir.file("rebuffer.bin");
    FILE* f = std::fopen(path.c_str(), "wb");
    {
        BufferedFileOutputStorage out(f);
        // The C library lets a stream's buffer be set only before other operations on it, so a new
        // size after the first put needs the stream opened again. That must not empty the file as
        // mode wb would: the 'a' has to survive and the next byte has to follow it.
        EXPECT_EQ(out.set_buffer_size(4096), 4096);
        EXPECT_EQ(out.put('a'), 'a');
        EXPECT_EQ(out.set_buffer_size(4096), 4096);
        EXPECT_EQ(out.set_buffer_size(100), 100);
        EXPECT_EQ(out.put('b'), 'b');
        EXPECT_EQ(out.tell(), 2);
        out.close();
        // fail() is also true after an ordinary close, as there is no stream any more; io_failed()
        // tells whether bytes were lost.
        EXPECT_FALSE(out.io_failed());
        EXPECT_TRUE(out.fail());
        EXPECT_EQ(out.buffer_size(), 0);
    }
    EXPECT_EQ(kv::test::read_bytes(path), (std::vector<uint8_t>{'a', 'b'}));
}

TEST_F(FileStorages, BufferOfTheSizeAskedHoldsTheBytesUntilItIsFull) {
    // stdio's own buffer is 4 KiB whatever size is asked with a null buffer;
    // the storage's buffer really holds a megabyte before anything is written.
    std::string path = dir.file("big-buffer.bin");
    BufferedFileOutputStorage out(std::fopen(path.c_str(), "wb"));
    ASSERT_EQ(out.set_buffer_size(1 << 20), 1 << 20);
    std::vector<uint8_t> chunk(1000, 0x42);
    // 1000 * 1000 = 1,000,000 bytes stay below the 1,048,576 of the buffer, so stat() still sees
    // an empty file. The fifty further chunks make 1,050,000 and push a full buffer out; close()
    // writes the rest.
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(out.write(chunk.data(), int(chunk.size())), 1000);
    }
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0) << "a megabyte of bytes is still in the buffer";
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(out.write(chunk.data(), 1000), 1000);
    }
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_GE(st.st_size, 1 << 20) << "a full buffer goes out";
    out.close();
    EXPECT_FALSE(out.io_failed());
    EXPECT_EQ(kv::test::read_bytes(path).size(), 1050000u);
}

TEST_F(FileStorages, FullDiskGivesShortCountsAndAFailedClose) {
    // On Linux this device accepts an open but fails writes as if the disk were full; elsewhere
    // the test is skipped.
    if (access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "/dev/full is not available";
    }
    std::vector<uint8_t> bytes = counting_bytes(100);
    {
        FileOutputStorage out("/dev/full");
        // Nothing is buffered in the descriptor storage, so the failure shows in the very call
        // that writes.
        EXPECT_EQ(out.write(bytes.data(), 100), 0);
        EXPECT_EQ(out.put(1), -1);
    }
    // The status is cleared before each step, so that RST_E_IO below can come only from the step
    // under test.
    rst_status_context()->exchange_status(RST_OK);
    {
        BufferedFileOutputStorage out(std::fopen("/dev/full", "wb"));
        ASSERT_FALSE(out.fail());
        EXPECT_EQ(out.write(bytes.data(), 100), 100) << "the stream buffer takes the bytes";
        EXPECT_FALSE(out.flush());
        EXPECT_EQ(rst_status_context()->last_status(), RST_E_IO);
        rst_status_context()->exchange_status(RST_OK);
        // A failed flush does not block the stream: new bytes are buffered as before, and it is
        // close() that fails on them.
        EXPECT_EQ(out.write(bytes.data(), 10), 10);
        out.close();
        EXPECT_TRUE(out.io_failed());
        EXPECT_EQ(rst_status_context()->last_status(), RST_E_IO);
    }
    rst_status_context()->exchange_status(RST_OK);
    {
        // The destructor path records the failure too, without throwing.
        auto out = std::make_unique<BufferedFileOutputStorage>(std::fopen("/dev/full", "wb"));
        out->write(bytes.data(), 10);
        // No call is left that could return an error, so the status in the context is the only
        // trace of the lost bytes.
        out.reset();
        EXPECT_EQ(rst_status_context()->last_status(), RST_E_IO);
    }
    EXPECT_TRUE(scope.failures().empty()) << "recorded, never thrown";
}

TEST_F(FileStorages, PositionsBeyondTwoGigabytesAreFailuresNotWrappedValues) {
    std::string path = dir.file("big.bin");
    {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        // 3 << 30 is 3,221,225,472, above the largest 32-bit position, 2,147,483,647. Extending by
        // truncation leaves a hole instead of writing three gigabytes.
        if (ftruncate(fd, off_t(3) << 30) != 0) {
            ::close(fd);
            GTEST_SKIP() << "cannot make a sparse 3 GiB file here";
        }
        ::close(fd);
    }
    FileInputStorage plain;
    BufferedFileInputStorage buffered;
    ASSERT_TRUE(plain.open(path));
    ASSERT_TRUE(buffered.open(path));
    for (InputStorage* in : std::initializer_list<InputStorage*>{&plain, &buffered}) {
        EXPECT_EQ(in->size(), -1);
        // to_end() may fail or may succeed; what must not happen is success together with a
        // position that looks valid.
        EXPECT_FALSE(in->to_end() && in->tell() >= 0) << "no wrapped position";
    }
    EXPECT_EQ(plain.seek_from_begin(0), 0);
    EXPECT_EQ(plain.move(100), 0) << "size unknown in 32 bits: no move";

    // Output that would pass the last 32-bit position is refused, not wrapped.
    for (const OutputKind& kind : kOutputKinds) {
        SCOPED_TRACE(kind.name);
        auto out = kind.open(dir.file(std::string("edge-") + kind.name));
        // Starts two bytes short of the limit. A skip of 5 would pass it and is refused whole,
        // with 0 returned and the position kept, rather than cut to 2; a skip of exactly 2 is
        // still allowed.
        ASSERT_EQ(out->skip(INT32_MAX - 2), INT32_MAX - 2);
        EXPECT_EQ(out->tell(), INT32_MAX - 2);
        EXPECT_EQ(out->skip(5), 0);
        EXPECT_EQ(out->tell(), INT32_MAX - 2);
        EXPECT_EQ(out->skip(2), 2);
        EXPECT_EQ(out->size(), INT32_MAX);
    }
}

} // namespace

namespace {

// The buffered file storages keep the position and size they know instead of
// asking the stream: random operation sequences must give the results,
// positions and bytes of the same operations on memory storages.
TEST_F(FileStorages, BufferedStoragesKeepTheirPlaceLikeMemoryStorages) {
    // A fixed seed makes a failing sequence come up again in the next run with the same library,
    // and the messages give its sequence and operation numbers.
    std::mt19937 rng(1215);
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int seq = 0; seq < 150; ++seq) {
        std::string path = dir.file("differential.bin");
        // The name is used again for each sequence; opening with w+b clears what the last one
        // left.
        FILE* f = std::fopen(path.c_str(), "w+b");
        ASSERT_TRUE(f);
        BufferedFileOutputStorage file(f);
        MemoryOutputStorage model;
        std::vector<uint8_t> src(200);
        for (int op = 0; op < 60; ++op) {
            // Fresh bytes before each operation make a stale or misplaced write visible in the
            // final comparison.
            for (auto& b : src) {
                b = uint8_t(rng());
            }
            int kind = pick(0, 9), n = pick(0, 150), a = 0, b = 0;
            switch (kind) {
            case 0:
                a = model.put(src[0]);
                b = file.put(src[0]);
                break;
            case 1:
            // Two case numbers share the write, which makes it twice as likely as a put or a skip.
            case 2:
                a = model.write(src.data(), n);
                b = file.write(src.data(), n);
                break;
            case 3:
                a = model.skip(n);
                b = file.skip(n);
                break;
            case 4:
                // Reaches beyond both ends in many sequences, so the clamping has to agree too.
                n = pick(-300, 300);
                a = model.move(n);
                b = file.move(n);
                break;
            case 5:
                a = model.to_begin();
                b = file.to_begin();
                break;
            case 6:
                a = model.to_end();
                b = file.to_end();
                break;
            case 7:
                n = pick(0, model.size() + 10);
                // Cut to the size, so the seek stays inside the data, and the end comes up more
                // often: with size 100, picks from 100 to 110 all go there.
                a = model.seek_from_begin(std::min(n, model.size()));
                b = file.seek_from_begin(std::min(n, model.size()));
                break;
            case 8:
                a = model.size();
                b = file.size();
                break;
            case 9:
                // A new buffer re-opens the stream: the place must survive.
                file.set_buffer_size(pick(0, 3) * 16);
                break;
            }
            ASSERT_EQ(a, b) << "sequence " << seq << " operation " << op << " kind " << kind;
            // Comparing positions after every operation finds a drift at once, even where the
            // return values happen to agree.
            ASSERT_EQ(model.tell(), file.tell()) << "sequence " << seq << " operation " << op;
        }
        // Closing first puts the last buffered bytes into the file, which is then compared with
        // the model.
        file.close();
        ASSERT_FALSE(file.io_failed());
        MemoryInputStorage in(model);
        std::vector<uint8_t> want(size_t(in.size()));
        in.read(want.data(), in.size());
        ASSERT_EQ(kv::test::read_bytes(path), want) << "sequence " << seq;

        // Reading the file back through the input storage, against memory.
        BufferedFileInputStorage reader(pick(0, 2) * 32);
        ASSERT_TRUE(reader.open(path));
        // Reads straight from want, which therefore has to stay unchanged while this storage is in
        // use.
        ByteArrayInputStorage memory(want.data(), int(want.size()));
        std::vector<uint8_t> x(200), y(200);
        for (int op = 0; op < 60; ++op) {
            int kind = pick(0, 6), n = pick(0, 120), a = 0, b = 0;
            switch (kind) {
            case 0:
                a = memory.get();
                b = reader.get();
                break;
            case 1:
            case 2:
                a = memory.read(x.data(), n);
                b = reader.read(y.data(), n);
                // Only the first a bytes belong to this read; what follows in x and y is left over
                // from earlier ones. That b equals a is asserted after the switch.
                ASSERT_TRUE(std::equal(x.begin(), x.begin() + a, y.begin()));
                break;
            case 3:
                n = pick(-150, 150);
                a = memory.move(n);
                b = reader.move(n);
                break;
            case 4:
                // Not cut to the size, unlike the seek on the output side: targets before 0 and
                // past the end must be handled alike by both storages.
                n = pick(-10, int(want.size()) + 10);
                a = memory.seek_from_begin(n);
                b = reader.seek_from_begin(n);
                break;
            case 5:
                a = memory.unget();
                b = reader.unget();
                break;
            case 6:
                a = memory.eof();
                b = reader.eof();
                break;
            }
            ASSERT_EQ(a, b) << "reading, sequence " << seq << " operation " << op << " kind "
                            << kind;
            ASSERT_EQ(memory.tell(), reader.tell()) << "reading, sequence " << seq;
        }
    }
}

} // namespace
