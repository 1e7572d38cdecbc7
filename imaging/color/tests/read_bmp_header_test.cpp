/*
 * Tests that well-formed BMP headers become an RstReadBMPHeader and that damaged ones are refused
 * with a fixed status. BmpBuilder writes a small file from a handful of fields, read_header runs
 * RstReadBMP::private_header over it in memory, and the outcome comes back as record, status and
 * storage position. The damaged rows run twice, the second time in child processes with little
 * address space. The final test reads back what write_bmp_bytes produced.
 */
#include "imaging/color/read_bmp_header.h"
#include "imaging/color/tests/bmp_test_support.h"
#include "imaging/core/byte_array_storage.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

namespace {

// A file of the given header size: file header, info header (fields as far
// as `info_size` reaches, zero beyond), `palette` entries of 4 bytes (3 for
// the core form) and `data` bytes.
struct BmpBuilder {
    // The defaults are a valid 4 x 2 image of 8 bits: two rows of 4 bytes and a full palette, with
    // clr_used and off_bits at 0 for the reader to derive.
    uint32_t info_size = 40;
    int32_t width = 4;
    int32_t height = 2;
    uint16_t planes = 1;
    uint16_t bit_count = 8;
    uint32_t compression = 0;
    uint32_t x_ppm = 11811, y_ppm = 2835;
    uint32_t clr_used = 0;
    uint32_t off_bits = 0;
    int palette = 256;
    int data = 8;

    std::vector<uint8_t> bytes() const {
        const bool core = info_size < 16;
        const int entry = core ? 3 : 4;
        // A header size past any real header is written as claimed, not filled.
        const size_t info = core ? 12 : std::min<uint32_t>(info_size, 124);
        std::vector<uint8_t> b(14 + info + size_t(palette) * entry + data, 0);
        b[0] = 'B';
        b[1] = 'M';
        bmp_put32(b, 2, uint32_t(b.size()));
        bmp_put32(b, 10, off_bits);
        bmp_put32(b, 14, info_size);
        if (core) {
            bmp_put16(b, 18, uint16_t(width));
            bmp_put16(b, 20, uint16_t(height));
            bmp_put16(b, 22, planes);
            bmp_put16(b, 24, bit_count);
        } else {
            bmp_put32(b, 18, uint32_t(width));
            bmp_put32(b, 22, uint32_t(height));
            bmp_put16(b, 26, planes);
            bmp_put16(b, 28, bit_count);
            const uint32_t later[] = {compression, 0, x_ppm, y_ppm, clr_used, 0};
            // Field i starts at byte 16 + 4 * i of the info header. Size 16 gets none of the six
            // and size 40 gets them all; at sizes 18 and 37 the palette, written later, covers
            // what reaches past the header.
            for (uint32_t i = 0; i < 6 && 16 + 4 * i < info; ++i) {
                bmp_put32(b, 30 + 4 * i, later[i]);
            }
        }
        const size_t pal = 14 + info;
        for (int k = 0; k < palette; ++k) {
            b[pal + size_t(k) * entry] = uint8_t(k);         // blue
            b[pal + size_t(k) * entry + 1] = uint8_t(k + 1); // green
            b[pal + size_t(k) * entry + 2] = uint8_t(k + 2); // red
        }
        return b;
    }
};

// On success record belongs to the caller. On failure it is null, and status tells a refusal from
// a file that is simply not a BMP, which leaves RST_OK.
struct ReadResult {
    RstReadBMPHeader* record = nullptr;
    int status = RST_OK;
    int position = 0;
};

ReadResult read_header(const std::vector<uint8_t>& bytes) {
    ByteArrayInputStorage storage(bytes.data(), int(bytes.size()));
    // Clears what an earlier read left behind, so that last_status below speaks for this file
    // alone.
    rst_status_context()->exchange_status(RST_OK);
    ReadResult r;
    r.record = RstReadBMP::private_header(&storage);
    r.status = rst_status_context()->last_status();
    r.position = storage.tell();
    return r;
}

class ReadBMPHeader : public ::testing::Test {
protected:
    QuietScope quiet_;
};

TEST_F(ReadBMPHeader, AcceptedForms) {
    struct Row {
        const char* name;
        BmpBuilder file;
        // Bits are per sample, not per pixel: 24-bit files give 8 bits by 3 samples, 16-bit files
        // 5 by 3, and palette files keep one sample.
        int bits, samples, entries, form;
        uint32_t off_bits;
    } rows[] = {
        // 40-byte header, 8 bits, biClrUsed 0: 256 entries of 4 bytes.
        {"8-bit", {}, 8, 1, 256, RST_FORM_RAW, 14 + 40 + 1024},
        // 24 bits with biClrUsed 16: no palette is read.
        {"24-bit",
         [] {
             BmpBuilder b;
             b.bit_count = 24;
             b.clr_used = 16;
             b.palette = 0;
             return b;
         }(),
         8, 3, 0, RST_FORM_RAW, 54},
        {"108-byte header",
         [] {
             BmpBuilder b;
             b.info_size = 108;
             b.bit_count = 4;
             b.palette = 16;
             return b;
         }(),
         4, 1, 16, RST_FORM_RAW, 14 + 108 + 64},
        // 16-byte OS/2 header: compression and biClrUsed stay 0.
        {"OS/2 16",
         [] {
             BmpBuilder b;
             b.info_size = 16;
             b.bit_count = 4;
             b.palette = 16;
             return b;
         }(),
         4, 1, 16, RST_FORM_RAW, 14 + 16 + 64},
        {"core 12",
         [] {
             BmpBuilder b;
             b.info_size = 12;
             b.bit_count = 1;
             b.palette = 2;
             return b;
         }(),
         1, 1, 2, RST_FORM_RAW, 14 + 12 + 6},
        {"16-bit",
         [] {
             BmpBuilder b;
             b.bit_count = 16;
             b.palette = 0;
             return b;
         }(),
         5, 3, 0, RST_FORM_RAW, 54},
        {"RLE8 bottom-up",
         [] {
             BmpBuilder b;
             b.compression = 1;
             b.clr_used = 3;
             b.palette = 3;
             return b;
         }(),
         8, 1, 3, RST_ENCODE_BMP_RLE, 54 + 12},
        {"top-down",
         [] {
             BmpBuilder b;
             // A negative height marks rows stored top down; the header still reports 2.
             b.height = -2;
             b.clr_used = 2;
             b.palette = 2;
             // The file is just 70 bytes long, so 1000 can come back only if the field is passed
             // on unchanged.
             b.off_bits = 1000; // kept as it is
             return b;
         }(),
         8, 1, 2, RST_FORM_RAW, 1000},
    };
    for (const Row& r : rows) {
        ReadResult got = read_header(r.file.bytes());
        ASSERT_NE(got.record, nullptr) << r.name;
        std::unique_ptr<RstReadBMPHeader> record(got.record);
        EXPECT_EQ(record->bfOffBits, r.off_bits) << r.name;
        RstHeader& h = record->rst_header();
        EXPECT_EQ(h.width, 4) << r.name;
        EXPECT_EQ(h.height, 2) << r.name;
        EXPECT_EQ(h.bits, r.bits) << r.name;
        EXPECT_EQ(h.samples, r.samples) << r.name;
        EXPECT_EQ(h.encoding_form, r.form) << r.name;
        EXPECT_EQ(h.color_type, rst_color_type_rgb()) << r.name;
        EXPECT_EQ(h.has_colormap() ? h.colormap->entries() : 0, r.entries) << r.name;
        if (r.entries > 1) {
            // Entry 1 was written blue 1, green 2, red 3 and is held as RGB.
            const uint8_t* v = h.colormap->values();
            EXPECT_EQ(v[3], 3);
            EXPECT_EQ(v[4], 2);
            EXPECT_EQ(v[5], 1);
        }
    }
    std::unique_ptr<RstReadBMPHeader> plain(read_header(BmpBuilder{}.bytes()).record);
    ASSERT_NE(plain, nullptr);
    // 11811 and 2835 pixels per metre are about 300 and 72 dpi; unequal values show a swap of the
    // axes.
    EXPECT_EQ(plain->biXPelsPerMeter, 11811u);
    EXPECT_EQ(plain->biYPelsPerMeter, 2835u);
}

// Starts from the valid default file, so that a row is refused for the fields it changes and
// nothing else.
std::vector<uint8_t> hostile(const std::function<void(BmpBuilder&)>& change) {
    BmpBuilder b;
    change(b);
    return b.bytes();
}

struct HostileRow {
    const char* name;
    std::vector<uint8_t> bytes;
    int status;
};

// Rows for both refusal tests. INT32_MIN is among the heights because it has no positive
// counterpart, so turning it into a top-down height by negation would overflow.
std::vector<HostileRow> hostile_rows() {
    std::vector<HostileRow> rows = {
        {"clr used above 2^bits", hostile([](BmpBuilder& b) { b.clr_used = 300; }), -13},
        {"clr used 2^31", hostile([](BmpBuilder& b) {
             // At 4 bytes an entry this asks for 2^33 bytes, a product that would wrap to 0 in 32
             // bits.
             b.clr_used = 0x80000000u;
             b.palette = 0;
         }),
         -13},
        {"palette past the end", hostile([](BmpBuilder& b) {
             // 200 entries are within the limit of 256 but need 800 bytes, and the file ends after
             // 400.
             b.clr_used = 200;
             b.palette = 100;
             b.data = 0;
         }),
         -13},
        {"width 0", hostile([](BmpBuilder& b) { b.width = 0; }), -13},
        {"width negative", hostile([](BmpBuilder& b) { b.width = -4; }), -13},
        {"height 0", hostile([](BmpBuilder& b) { b.height = 0; }), -13},
        {"height INT_MIN", hostile([](BmpBuilder& b) { b.height = INT32_MIN; }), -13},
        {"header size 18", hostile([](BmpBuilder& b) { b.info_size = 18; }), -13},
        {"header size 37", hostile([](BmpBuilder& b) { b.info_size = 37; }), -13},
        {"header size 4 GB", hostile([](BmpBuilder& b) {
             b.info_size = 0xFFFFFFF0u;
             b.palette = 0;
             b.data = 100;
         }),
         -11},
        {"planes 2", hostile([](BmpBuilder& b) { b.planes = 2; }), -14},
        {"32 bits", hostile([](BmpBuilder& b) { b.bit_count = 32; }), -303},
        {"32 bits with clr used", hostile([](BmpBuilder& b) {
             b.bit_count = 32;
             b.clr_used = 4;
         }),
         -303},
        {"RLE8 top-down", hostile([](BmpBuilder& b) {
             // Run-length data is accepted bottom-up in AcceptedForms; the negative height alone
             // turns it into a refusal.
             b.compression = 1;
             b.height = -2;
         }),
         -13},
        {"bit fields", hostile([](BmpBuilder& b) { b.compression = 3; }), -14},
    };
    std::vector<uint8_t> full = BmpBuilder{}.bytes();
    // The cuts keep the 'BM' mark, so the files still count as BMPs: they end in the file header,
    // in the size field, in the width and further on in the info header.
    for (size_t cut : {size_t(8), size_t(16), size_t(20), size_t(40)}) {
        rows.push_back(
            {"short header", std::vector<uint8_t>(full.begin(), full.begin() + cut), -13});
    }
    return rows;
}

TEST_F(ReadBMPHeader, HostileHeadersAreRefused) {
    for (const HostileRow& r : hostile_rows()) {
        ReadResult got = read_header(r.bytes);
        EXPECT_EQ(got.record, nullptr) << r.name;
        delete got.record;
        EXPECT_EQ(got.status, r.status) << r.name;
        EXPECT_EQ(quiet_.last_text(), "RstReadBMP") << r.name;
    }
}

TEST_F(ReadBMPHeader, HostileHeadersAllocateNothingUnderAMemoryLimit) {
    // Each header is read in a child whose address space may grow by 64 MB
    // at most: a palette or buffer sized from a hostile field would fail.
    long vm_kb = 0;
    {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("VmSize:", 0) == 0) {
                std::istringstream(line.substr(7)) >> vm_kb;
            }
        }
    }
    ASSERT_GT(vm_kb, 0);
    for (const HostileRow& r : hostile_rows()) {
        // Pending stdio output would otherwise be copied into the child along with its memory.
        std::fflush(nullptr);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            rlimit limit{};
            // VmSize is in kilobytes: 64 * 1024 of them are the 64 MB of growth, and the factor
            // 1024 makes bytes for RLIMIT_AS.
            limit.rlim_cur = limit.rlim_max = rlim_t(vm_kb + 64 * 1024) * 1024;
            setrlimit(RLIMIT_AS, &limit);
            ReadResult got = read_header(r.bytes);
            // The exit code carries the verdict, as a failed expectation in the child would not
            // reach the parent. _exit leaves out the exit handlers copied from the parent.
            _exit(got.record == nullptr && got.status == r.status ? 0 : 1);
        }
        int wstatus = 0;
        ASSERT_EQ(waitpid(pid, &wstatus, 0), pid);
        // A child killed by a signal, as after an uncaught bad_alloc, is not WIFEXITED and fails
        // the row too.
        EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) << r.name;
    }
}

TEST_F(ReadBMPHeader, NotABmpIsQuietAndPaletteCutShortFails) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    ReadResult got = read_header(png);
    EXPECT_EQ(got.record, nullptr);
    EXPECT_EQ(got.status, RST_OK) << "no report: the probe goes on";

    // A storage whose size claims more than it delivers.
    class Truncating : public ByteArrayInputStorage {
    public:
        Truncating(const std::vector<uint8_t>& b, int stop)
            : ByteArrayInputStorage(b.data(), int(b.size())), stop_(stop) {}
        int get() override { return tell() >= stop_ ? -1 : ByteArrayInputStorage::get(); }

    private:
        int stop_;
    };
    std::vector<uint8_t> bytes = BmpBuilder{}.bytes();
    // Stops 100 bytes into the palette, after 25 entries, so the failure comes from a read and not
    // from comparing sizes.
    Truncating storage(bytes, 54 + 100);
    EXPECT_EQ(RstReadBMP::private_header(&storage), nullptr);
    EXPECT_EQ(quiet_.last_status(), RST_E_BROKEN);

    EXPECT_EQ(RstReadBMP::private_header(nullptr), nullptr);
    EXPECT_EQ(quiet_.last_status(), RST_E_INVALID);
}

TEST_F(ReadBMPHeader, ReadsWhatTheWriterWrote) {
    auto* reader = TestLinesReader::create(RstHeader(10, 2, 4, 1, rst_color_type_gray()),
                                           {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}});
    std::vector<uint8_t> file = write_bmp_bytes(reader, 600, 72);
    ReadResult got = read_header(file);
    ASSERT_NE(got.record, nullptr);
    std::unique_ptr<RstReadBMPHeader> record(got.record);
    // 600 dpi is not a whole number of pixels per metre, so the conversion back has to recover it
    // from a rounded value.
    EXPECT_EQ(rst_bmp_ppm_to_dpi(record->biXPelsPerMeter), 600u);
    EXPECT_EQ(rst_bmp_ppm_to_dpi(record->biYPelsPerMeter), 72u);
    EXPECT_EQ(record->bfOffBits, 54u + 64);
    // The storage is left right behind the palette, where the pixel data begins.
    EXPECT_EQ(got.position, 54 + 64);
    // The last gray entry is 15 * 16 = 240, not full white.
    EXPECT_EQ(record->rst_header().colormap->values()[3 * 15], 240);
}

} // namespace
