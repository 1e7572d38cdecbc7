// The Vmz writer's temporary stores, output ring and thumbnail bitmaps.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/formats/lzh_encoder.h"
#include "imaging/formats/tests/lzh_test_support.h"
#include "imaging/formats/tests/vmz_test_support.h"
#include "imaging/formats/vmz_disk.h"
#include "imaging/formats/vmz_ring.h"
#include "imaging/formats/vmz_thumb.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

// Uses lstat, so a symbolic link counts as existing even when its target is gone.
bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Runs the same checks on both kinds of store: true gives a path in the temporary directory, false
// gives no path, and the bytes then stay in memory.
class VmzDiskModes : public ::testing::TestWithParam<bool> {
protected:
    kv::test::TempDir dir{"kvvmzdisk"};
    std::string path() const { return GetParam() ? dir.file("data_w.tmp") : std::string(); }
};

TEST_P(VmzDiskModes, WritesAndReadsAtPositions) {
    VmzDisk disk;
    ASSERT_EQ(disk.set_path(path().c_str()), 0);
    uint8_t buf[16] = {};
    EXPECT_EQ(disk.write("abc", 3), -1) << "closed";
    EXPECT_EQ(disk.read(buf, 3), -1) << "closed";
    ASSERT_EQ(disk.open(), 0);
    // Without a position a write appends, so these two calls leave "abcde". The writes at 1 and 8
    // then give "aXYde", three zero bytes and "Z", nine bytes in total.
    EXPECT_EQ(disk.write("abc", 3), 3);
    EXPECT_EQ(disk.write("de", 2), 2);
    EXPECT_EQ(disk.write("XY", 2, 1), 2); // inside
    EXPECT_EQ(disk.write("Z", 1, 8), 1);  // past the end: a zero-filled gap
    EXPECT_EQ(disk.size(), 9);
    EXPECT_EQ(disk.write(nullptr, 1), -1);
    EXPECT_EQ(disk.write("a", -1), -1);
    // A read that asks for more than the store holds returns the shorter count, here 9 of 16.
    EXPECT_EQ(disk.read(buf, 16, 0), 9);
    EXPECT_EQ(std::memcmp(buf, "aXYde\0\0\0Z", 9), 0);
    // A read without a position goes on where the last one ended, which is now byte 9.
    EXPECT_EQ(disk.read(buf, 16), 0) << "at the end";
    EXPECT_EQ(disk.read(buf, 2, 3), 2);
    EXPECT_EQ(std::memcmp(buf, "de", 2), 0);
    disk.rewind();
    EXPECT_EQ(disk.read(buf, 1), 1);
    EXPECT_EQ(buf[0], 'a');
    EXPECT_EQ(disk.read(buf, -1), -1);
    // Reset empties the store but leaves it open, so the large write below needs no new open.
    EXPECT_EQ(disk.reset(), 0);
    EXPECT_EQ(disk.size(), 0);
    EXPECT_EQ(disk.read(buf, 4, 0), 0);
    // Larger than one memory chunk.
    std::vector<uint8_t> big = lzh_test::random_bytes(20000, 3), back(20000);
    EXPECT_EQ(disk.write(big.data(), int(big.size())), 20000);
    EXPECT_EQ(disk.read(back.data(), 20000, 0), 20000);
    EXPECT_EQ(back, big);
    // Only a file store has something to delete, so the memory store answers -1; both end up
    // closed.
    EXPECT_EQ(disk.close_and_delete(), GetParam() ? 0 : -1);
    EXPECT_FALSE(disk.is_open());
}

TEST_P(VmzDiskModes, AppendsInPlaceOnlyInMemory) {
    VmzDisk disk;
    ASSERT_EQ(disk.set_path(path().c_str()), 0);
    EXPECT_EQ(disk.append_room(4), nullptr) << "closed";
    ASSERT_EQ(disk.open(), 0);
    ASSERT_EQ(disk.write("ab", 2), 2);
    // The file store offers no room to write into, so the rest of the test applies to memory only.
    if (GetParam()) {
        EXPECT_EQ(disk.append_room(4), nullptr) << "a file takes writes only";
        EXPECT_EQ(disk.commit(1), -1);
        return;
    }
    // Room past the first block: the store grows and keeps what it holds.
    const std::vector<uint8_t> big = lzh_test::random_bytes(70000, 5);
    unsigned char* room = disk.append_room(int(big.size()));
    ASSERT_NE(room, nullptr);
    std::memcpy(room, big.data(), big.size());
    // A commit larger than the room is refused. The test then asks for a new room and copies the
    // bytes again instead of relying on the old pointer.
    EXPECT_EQ(disk.commit(int(big.size()) + 1), -1) << "past the room";
    room = disk.append_room(int(big.size()));
    ASSERT_NE(room, nullptr);
    std::memcpy(room, big.data(), big.size());
    // Committing less than the room is allowed, and it ends the room: the one byte left over
    // cannot be committed afterwards. The size is 2 + 69999 = 70001.
    EXPECT_EQ(disk.commit(69999), 69999);
    EXPECT_EQ(disk.commit(1), -1) << "the room is used up";
    EXPECT_EQ(disk.size(), 70001);
    std::vector<uint8_t> back(70001);
    EXPECT_EQ(disk.read(back.data(), 70001, 0), 70001);
    EXPECT_EQ(std::memcmp(back.data(), "ab", 2), 0);
    // The last byte of big was left out of the commit, so the comparison stops one short and
    // starts after "ab".
    EXPECT_TRUE(std::equal(big.begin(), big.end() - 1, back.begin() + 2));
    // Calls in between take the room away; a room is never empty.
    struct Between {
        const char* what;
        void (*call)(VmzDisk&);
    } between[] = {
        {"write", [](VmzDisk& d) { d.write("x", 1, 0); }},
        {"reset", [](VmzDisk& d) { d.reset(); }},
    };
    for (const Between& b : between) {
        ASSERT_NE(disk.append_room(2), nullptr) << b.what;
        b.call(disk);
        // The size is taken after the call in between, so the check shows that the refused commit
        // itself adds nothing.
        const int64_t size = disk.size();
        EXPECT_EQ(disk.commit(1), -1) << b.what;
        EXPECT_EQ(disk.size(), size) << b.what;
    }
    EXPECT_EQ(disk.append_room(0), nullptr);
    EXPECT_EQ(disk.append_room(-1), nullptr);
}

TEST_P(VmzDiskModes, BytesAcrossMemoryChunksAreKeptAsWritten) {
    // Writes, gaps and reads that cross the memory store's 1 MiB chunks,
    // against a plain copy of what the store should hold.
    constexpr int kMiB = 1 << 20;
    VmzDisk disk;
    ASSERT_EQ(disk.set_path(path().c_str()), 0);
    ASSERT_EQ(disk.open(), 0);
    std::vector<uint8_t> model;
    // Applies one write to the store and to the model. A negative position appends, as in the
    // store, and resize fills a gap with zeros, which is what the store must return for bytes that
    // were not written.
    const auto put = [&](const std::vector<uint8_t>& bytes, int64_t at) {
        ASSERT_EQ(disk.write(bytes.data(), int(bytes.size()), at), int(bytes.size())) << at;
        const size_t from = at < 0 ? model.size() : size_t(at);
        model.resize(std::max(model.size(), from + bytes.size()));
        std::copy(bytes.begin(), bytes.end(), model.begin() + long(from));
    };
    // Stops 3 bytes short of the first chunk's end, so the next 10 bytes split into 3 and 7.
    put(lzh_test::random_bytes(kMiB - 3, 7), -1);
    put(lzh_test::random_bytes(10, 8), -1);                 // across the first boundary
    // Starts on the last byte of the first chunk and runs to 4 MiB + 4, so one write both replaces
    // old bytes and makes the store longer.
    put(lzh_test::random_bytes(3 * kMiB + 5, 9), kMiB - 1); // inside, over three chunks
    // The gap runs from 4 MiB + 4 to 6 MiB + 2 and so covers one whole chunk that no write
    // touches; it must still read as zeros.
    put(lzh_test::random_bytes(4, 10), 6 * kMiB + 2);       // past the end: a gap of zeros
    // One byte falls on either side of the 2 MiB boundary.
    put(lzh_test::random_bytes(2, 11), 2 * kMiB - 1);
    ASSERT_EQ(disk.size(), int64_t(model.size()));
    std::vector<uint8_t> back(model.size());
    ASSERT_EQ(disk.read(back.data(), int(back.size()), 0), int(back.size()));
    EXPECT_TRUE(back == model);
    uint8_t across[8];
    // Reads four bytes on either side of the first boundary, where a single copy from one chunk
    // would not do.
    ASSERT_EQ(disk.read(across, 8, kMiB - 4), 8);
    EXPECT_TRUE(std::equal(across, across + 8, model.begin() + kMiB - 4));
}

TEST(VmzDisk, AMemoryStoreHoldsItsBytesAndLessThanAChunkMore) {
    // A coded page collects line by line beside the page itself: the store
    // must not hold it twice over, and keeps its memory for the next page.
    constexpr int kLine = 15300; // a 600 dpi colour line of a Letter page
    const std::vector<uint8_t> line = lzh_test::random_bytes(kLine, 12);
    VmzDisk disk;
    ASSERT_EQ(disk.open(), 0);
    int64_t held = 0;
    for (int page = 0; page < 2; ++page) {
        SCOPED_TRACE(page);
        ASSERT_EQ(disk.reset(), 0);
        // A page comes to 600 * 15300 - 600 = 9179400 bytes, a little under nine chunks of 1 MiB,
        // so many chunk boundaries are crossed.
        for (int i = 0; i < 600; ++i) {
            unsigned char* room = disk.append_room(kLine);
            ASSERT_NE(room, nullptr);
            std::memcpy(room, line.data(), kLine);
            // Commits 15300, 15299 and 15298 bytes in turn. After a short commit the next line
            // must start right behind the committed bytes, not behind the room.
            ASSERT_EQ(disk.commit(kLine - i % 3), kLine - i % 3);
        }
        EXPECT_GE(disk.capacity(), disk.size());
        // The unused part must stay below one chunk, which rules out growth by doubling: that
        // could leave several megabytes spare.
        EXPECT_LT(disk.capacity() - disk.size(), int64_t{1} << 20);
        if (page == 1) {
            EXPECT_EQ(disk.capacity(), held) << "the first page's memory serves the second";
        }
        // Kept for the second pass, which writes the same amount after a reset and must not need
        // more memory.
        held = disk.capacity();
        // Every line reads back, those that crossed a chunk as well.
        std::vector<uint8_t> back(kLine);
        int64_t at = 0;
        for (int i = 0; i < 600; ++i) {
            const int n = kLine - i % 3;
            ASSERT_EQ(disk.read(back.data(), n, at), n);
            ASSERT_TRUE(std::equal(back.begin(), back.begin() + n, line.begin())) << i;
            at += n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(MemoryAndFile, VmzDiskModes, ::testing::Bool());

TEST(VmzDisk, FilesArePrivateNewAndRemovedOnEveryPath) {
    kv::test::TempDir dir("kvvmzdisk");
    const std::string p = dir.file("data_i.tmp");
    {
        VmzDisk disk;
        ASSERT_EQ(disk.set_path(p.c_str()), 0);
        ASSERT_EQ(disk.open(), 0);
        struct stat st;
        ASSERT_EQ(stat(p.c_str(), &st), 0);
        // The mask leaves only the permission bits: the owner may read and write, others get
        // nothing.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // A second store on the same name must not share the file.
        VmzDisk other;
        ASSERT_EQ(other.set_path(p.c_str()), 0);
        // Opening must fail while the file exists, since two stores writing to it would mix their
        // bytes.
        EXPECT_EQ(other.open(), -1);
        disk.close();
        EXPECT_FALSE(exists(p)) << "close removes the file";
        // After a close the same store can be opened again and creates its file anew. It is left
        // open here so that the destructor has a file to remove.
        ASSERT_EQ(disk.open(), 0);
        EXPECT_EQ(disk.write("x", 1), 1);
    }
    EXPECT_FALSE(exists(p)) << "the destructor removes the file";

    // A name taken by someone else, or a link planted there, is refused and
    // left alone.
    kv::test::write_bytes(p, {1, 2, 3});
    const std::string target = dir.file("target");
    kv::test::write_bytes(target, {9});
    const std::string link = dir.file("link.tmp");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    // Each store goes out of scope before the checks below, so they also show that a failed open
    // leaves nothing for the destructor to delete.
    for (const std::string& name : {p, link}) {
        VmzDisk disk;
        ASSERT_EQ(disk.set_path(name.c_str()), 0);
        EXPECT_EQ(disk.open(), -1) << name;
    }
    EXPECT_EQ(kv::test::read_bytes(p), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(kv::test::read_bytes(target), (std::vector<uint8_t>{9}));
    EXPECT_TRUE(exists(link));

    VmzDisk disk;
    // A name may have up to 1024 characters; 1025 are refused with -2. Nothing is opened here, so
    // no such file is needed.
    EXPECT_EQ(disk.set_path(std::string(1025, 'a').c_str()), -2);
    EXPECT_EQ(disk.set_path(std::string(1024, 'a').c_str()), 0);
    EXPECT_EQ(disk.set_path(nullptr), 0);
    // Setting a null path after a real one takes the store back to memory mode.
    EXPECT_FALSE(disk.file_mode());
}

TEST(VmzRing, WrapsAndHandsOutContiguousPieces) {
    VmzRing ring(8);
    const uint8_t* piece = nullptr;
    EXPECT_EQ(ring.take(&piece), 0);
    EXPECT_EQ(ring.write("abcdef", 6), 6);
    // After six bytes only two places are free, so the write is cut to "gh" and returns 2; the
    // caller must offer the rest again.
    EXPECT_EQ(ring.write("ghijk", 5), 2) << "only the free room";
    // The total counts bytes accepted, not bytes held, and so stays at 8 once they are taken.
    EXPECT_EQ(ring.total(), 8);
    ASSERT_EQ(ring.take(&piece), 8);
    EXPECT_EQ(std::memcmp(piece, "abcdefgh", 8), 0);
    EXPECT_EQ(ring.held(), 0);
    // Not wrapped at 0: write 5, hand out, write 6 (wraps after 3).
    EXPECT_EQ(ring.write("12345", 5), 5);
    EXPECT_EQ(ring.held(), 5);
    ring.clear();
    EXPECT_EQ(ring.total(), 13) << "clear keeps the total";
    EXPECT_EQ(ring.write("12345", 5), 5);
    ASSERT_EQ(ring.take(&piece), 5);
    EXPECT_EQ(ring.write("ABCDEF", 6), 6);
    // Five and six bytes together exceed the capacity of 8, yet one take must return the six in
    // one piece.
    ASSERT_EQ(ring.take(&piece), 6);
    EXPECT_EQ(std::memcmp(piece, "ABCDEF", 6), 0);
}

TEST(VmzRing, FillNeverOverwritesUnreadBytes) {
    VmzDisk disk;
    ASSERT_EQ(disk.open(), 0);
    ASSERT_EQ(disk.write("0123456789", 10), 10);
    // Fill reads on from the store's read position, so that is put at the start first.
    disk.rewind();
    VmzRing ring(8);
    ASSERT_EQ(ring.write("ab", 2), 2);
    // Two of eight places are in use, so only "012345" fits and "6789" waits in the store.
    EXPECT_EQ(ring.fill(disk), 6);
    EXPECT_EQ(ring.fill(disk), 0) << "full";
    std::string out;
    const uint8_t* piece;
    // Fill runs only when take finds the ring empty. That pass appends zero bytes, and the next
    // take delivers what was filled in. The loop ends when ring and store are both used up.
    for (int n; (n = ring.take(&piece)) > 0 || ring.fill(disk) > 0;) {
        out.append(reinterpret_cast<const char*>(piece), size_t(n));
    }
    EXPECT_EQ(out, "ab0123456789");
    EXPECT_EQ(ring.total(), 12);
}

TEST(VmzThumb, BitmapLayout) {
    LzhEncoder encoder;
    ASSERT_EQ(encoder.init(), 0);
    VmzThumb thumb(&encoder);
    ASSERT_TRUE(thumb.ok());
    // 3 pixels of 24 bits: 9 data bytes and 3 zero bytes, BGR.
    ASSERT_EQ(thumb.prepare(3, 2, 3, 8, 1, 0, 12.5, 12.5), 0);
    EXPECT_EQ(thumb.row_size(), 12);
    // The two bitmap headers take 14 + 40 = 54 bytes; a 24-bit image has no palette.
    EXPECT_EQ(thumb.header_size(), 54);
    const uint8_t top[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const uint8_t bottom[9] = {10, 11, 12, 13, 14, 15, 16, 17, 18};
    ASSERT_EQ(thumb.put_row(top), 0);
    ASSERT_EQ(thumb.put_row(bottom), 0);
    ASSERT_EQ(thumb.put_row(bottom), 0) << "rows past the height are ignored";
    ASSERT_GT(thumb.measure(), 0);
    const std::vector<uint8_t> bmp = vmz_test::thumb_bitmap(thumb);
    ASSERT_EQ(bmp.size(), 54u + 24u);
    EXPECT_EQ(thumb.raw_size(), 78);
    // Rows go in from the top but a bitmap stores the bottom row first, so the second row comes
    // out ahead. Within a pixel 10, 11, 12 turns into 12, 11, 10.
    EXPECT_EQ(std::vector<uint8_t>(bmp.begin() + 54, bmp.end()),
              (std::vector<uint8_t>{12, 11, 10, 15, 14, 13, 18, 17, 16, 0, 0, 0, //
                                    3,  2,  1,  6,  5,  4,  9,  8,  7,  0, 0, 0}));
    EXPECT_EQ(bmp[0], 'B');
    // Bytes 2 to 5 hold the file size with the low byte first, and 54 + 24 = 78 fits in one. Byte
    // 28 holds the bits per pixel.
    EXPECT_EQ(bmp[2], 78);
    EXPECT_EQ(bmp[28], 24);

    // Header sizes include a palette of four bytes per entry: 54 + 2 * 4 = 62, 54 + 16 * 4 = 118
    // and 54 + 256 * 4 = 1078. The 1-bit palette starts with white, the grey ones with black.
    struct Depth {
        int samples, bits, header;
        std::vector<uint8_t> palette_start;
    } depths[] = {
        {1, 1, 62, {0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0}},
        {1, 4, 118, {0, 0, 0, 0, 0x11, 0x11, 0x11, 0}},
        {1, 8, 1078, {0, 0, 0, 0, 1, 1, 1, 0}},
    };
    for (const Depth& d : depths) {
        // The same object is prepared again for each depth, so nothing of the former bitmap may
        // remain in the store.
        ASSERT_EQ(thumb.prepare(5, 1, d.samples, d.bits, 0, 0, 12.5, 12.5), 0) << d.bits;
        EXPECT_EQ(thumb.header_size(), d.header);
        // Five pixels take 5, 20 or 40 bits, which round up to rows of 4, 4 and 8 bytes.
        EXPECT_EQ(thumb.row_size(), 4 * ((5 * d.bits + 31) / 32));
        ASSERT_EQ(thumb.put_row(lzh_test::random_bytes(5, 1).data()), 0);
        ASSERT_GE(thumb.measure(), 0);
        const std::vector<uint8_t> b = vmz_test::thumb_bitmap(thumb);
        EXPECT_EQ(std::vector<uint8_t>(b.begin() + 54, b.begin() + 62), d.palette_start) << d.bits;
        // Bytes 46 and 47 are the low end of the colour count: 2, 16, and for 256 a 0 followed by
        // a 1.
        EXPECT_EQ(b[46], d.header == 62 ? 2 : d.header == 118 ? 16 : 0);
        EXPECT_EQ(b[47], d.header == 1078 ? 1 : 0);
    }
}

TEST(VmzThumb, RefusesWhatIsNotA12AndAHalfDpiBitmap) {
    LzhEncoder encoder;
    ASSERT_EQ(encoder.init(), 0);
    VmzThumb thumb(&encoder);
    // The first eight entries each change one value of a bitmap that would be accepted: 10 by 10,
    // one sample of 8 bits, 12.5 dpi. The last has valid sides but would need 3 * 2^40 bytes.
    struct Case {
        int w, h, samples, bits, colour, compression;
        double xr, yr;
    } refused[] = {
        {10, 10, 1, 8, 0, 0, 12.4, 12.5},
        {10, 10, 1, 8, 0, 0, 12.5, 12.6},
        {10, 10, 2, 8, 0, 0, 12.5, 12.5},
        {10, 10, 1, 2, 0, 0, 12.5, 12.5},
        {10, 10, 1, 8, 2, 0, 12.5, 12.5},
        {10, 10, 1, 8, 0, 5, 12.5, 12.5},
        {0, 10, 1, 8, 0, 0, 12.5, 12.5},
        {10, -1, 1, 8, 0, 0, 12.5, 12.5},
        {1 << 20, 1 << 20, 3, 8, 0, 0, 12.5, 12.5},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(thumb.prepare(c.w, c.h, c.samples, c.bits, c.colour, c.compression, c.xr, c.yr),
                  -1)
            << c.w << " " << c.samples << "x" << c.bits << " " << c.xr << " " << c.yr;
    }
    // A refused prepare leaves the object unprepared, so rows are turned away as well.
    EXPECT_EQ(thumb.put_row(lzh_test::random_bytes(30, 1).data()), -1) << "not prepared";
}

TEST(VmzThumb, WritesTheSmallerOfStreamAndBitmap) {
    LzhEncoder encoder;
    ASSERT_EQ(encoder.init(), 0);
    // The flat picture shrinks when coded; the noise does not, so its bitmap must go out
    // unchanged.
    struct Case {
        const char* name;
        int w, h;
        std::vector<uint8_t> pixels;
        bool coded;
    } cases[] = {
        {"flat", 105, 148, lzh_test::bitmap_bytes(105, 148), true},
        {"noise", 40, 30, lzh_test::random_bytes(40 * 30 * 3, 8), false},
    };
    for (Case& c : cases) {
        VmzThumb thumb(&encoder);
        ASSERT_EQ(thumb.prepare(c.w, c.h, 3, 8, 1, 0, 12.5, 12.5), 0);
        for (int y = 0; y < c.h; ++y) {
            ASSERT_EQ(thumb.put_row(c.pixels.data() + size_t(y) * size_t(c.w) * 3), 0);
        }
        const int64_t coded = thumb.measure();
        // The bitmap has to be read before the output, because the store is closed when that ends.
        const std::vector<uint8_t> bmp = vmz_test::thumb_bitmap(thumb);
        const lzh_test::Coded expect = lzh_test::code(bmp, 0);
        // Measure returns the coded size even when the plain bitmap wins, so this holds for both
        // pictures. The reference is coded separately from the same bitmap bytes.
        EXPECT_EQ(coded, int64_t(expect.bytes.size())) << c.name;
        EXPECT_EQ(thumb.check_word(), expect.check) << c.name;
        EXPECT_EQ(thumb.coded(), c.coded) << c.name;
        const std::vector<uint8_t> out = vmz_test::drain_thumb(thumb);
        EXPECT_EQ(out, c.coded ? expect.bytes : bmp) << c.name;
        EXPECT_FALSE(thumb.store().is_open()) << "the store is closed once the thumbnail is out";
    }
}

TEST(VmzThumb, FileStoreIsRemovedOnceOut) {
    kv::test::TempDir dir("kvvmzthumb");
    LzhEncoder encoder;
    ASSERT_EQ(encoder.init(), 0);
    const std::string p = dir.file("data_t.tmp");
    VmzThumb thumb(&encoder);
    // The path is set before prepare, so that the rows go to the file and not to memory.
    ASSERT_EQ(thumb.store().set_path(p.c_str()), 0);
    ASSERT_EQ(thumb.prepare(60, 50, 1, 8, 0, 0, 12.5, 12.5), 0);
    // Equal pixels make the coded form the smaller one, which the size comparison with coded_size
    // depends on.
    std::vector<uint8_t> row(60, 0x80);
    for (int y = 0; y < 50; ++y) {
        ASSERT_EQ(thumb.put_row(row.data()), 0);
    }
    EXPECT_TRUE(exists(p));
    ASSERT_GT(thumb.measure(), 0);
    ASSERT_TRUE(thumb.coded());
    EXPECT_EQ(int64_t(vmz_test::drain_thumb(thumb).size()), thumb.coded_size());
    // The object is still alive here, so the file was removed by the end of the output and not by
    // the destructor.
    EXPECT_FALSE(exists(p));
}

} // namespace
