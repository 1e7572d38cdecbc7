// The coding table against the field record and the page writers: every
// row reads and writes the way the record says, and a Compression no writer
// produces (LZW) is refused the same way by every way into the writers.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "imaging/core/byte_array_storage.h"
#include "imaging/core/create.h"
#include "imaging/core/memory_storage.h"
#include "imaging/core/read_code.h"
#include "imaging/core/read_raw.h"
#include "imaging/tiff/encode_and_write_tiff.h"
#include "imaging/tiff/tests/tiff_support.h"
#include "imaging/tiff/tiff_codings.h"
#include "imaging/tiff/write_tiff.h"

namespace {

using namespace rst_tiff;

// The three sets outlive the loop over the rows, so a repeated Compression, name or encode type
// anywhere in the table shows up as an insert that returns false in second. Each row is then
// checked in three directions: Compression to encode type, encode type to Compression, and
// Compression to decoder option.
TEST(TIFFCodings, EveryRowReadsAndWritesThroughTheRecord) {
    std::set<uint32_t> compressions;
    std::set<std::string> names;
    std::set<int> written;
    for (const RstTIFFCoding& row : rst_tiff_codings()) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(compressions.insert(row.compression).second) << "one row per Compression";
        EXPECT_TRUE(names.insert(row.name).second) << "each row a name of its own";
        EXPECT_EQ(rst_tiff_coding_name(row.compression), row.name);
        RstTIFFFXHeader record;
        record.compression = row.compression;
        EXPECT_EQ(record.encode_type(), row.encode_type);
        // The same Compression is read a second time with the two-dimensional bit set. Compression
        // 3 shows why a row holds two types: it reads as encode type 1 without the bit and as 2
        // with it.
        record.t4_options = kT4TwoDimensional;
        EXPECT_EQ(record.encode_type(), row.two_dimensional_type);
        for (int type : row.written_for) {
            // An unused slot of written_for holds this marker, which must not reach
            // set_encode_type() or the set of written types.
            if (type == RstTIFFCoding::kNoEncodeType) {
                continue;
            }
            EXPECT_TRUE(written.insert(type).second) << "encode type " << type << " named twice";
            RstTIFFFXHeader page;
            // The page starts from a Compression other than the row's and from the opposite
            // two-dimensional bit, so set_encode_type() has to change the record to pass. PackBits
            // itself starts from no compression.
            page.compression =
                kCompressionPackBits == row.compression ? kCompressionNone : kCompressionPackBits;
            page.t4_options = type == row.two_dimensional_type ? 0 : kT4TwoDimensional;
            page.set_encode_type(type);
            EXPECT_EQ(page.compression, row.compression) << type;
            // Several encode types can share a Compression, so not each one reads back. Types 11
            // and 12 are both stored as Compression 5, which reads as 12.
            if (type == row.encode_type || type == row.two_dimensional_type) {
                EXPECT_EQ(page.encode_type(), type) << "reads back as written";
            }
            // An option is made for exactly the encode types a writer writes.
            StatusCapture capture;
            RstWriteTIFFOption option(200, 200, type, 0);
            EXPECT_EQ(capture.has(RST_E_INVALID, "RstWriteTIFFOption::RstWriteTIFFOption()"),
                      !row.writable)
                << type;
        }
        // The decoder option is of the coding the page reads as.
        RstTIFFFXHeader reading;
        // t4_options keeps its default here, so the option's kind is compared with the
        // one-dimensional encode_type of the row.
        reading.compression = row.compression;
        RstCountedPtr<RstCodingOption> option = reading.coding_option();
        if (row.decoder_option) {
            ASSERT_TRUE(option);
            EXPECT_EQ(option->kind(), row.encode_type);
        } else {
            EXPECT_FALSE(option);
        }
    }
}

// Bilevel run-length lines of an 8 x 8 page: every line white.
class Runs : public RstRead {
public:
    void header(RstHeader& h) const override {
        // The run-length encoding form makes this input differ from the raw gray lines, so
        // RstWriteTIFF::create() is tried with both kinds of line input.
        h = RstHeader(8, 8, 1, 1, rst_color_type_gray_reverse(), RST_ENCODE_RLE_BILEVEL);
    }
    int read(uint8_t*) override { return 0; }
    void reset() override {}
};

// The expected text is built once for each unwritable row and compared with the last status of
// every entry point. The coding arrives in one of two ways: in the option for raw lines and runs,
// or in the input's header for coded data.
TEST(TIFFCodings, UnwrittenCompressionsAreRefusedTheSameWayByEveryWriter) {
    // 64 bytes are 8 rows of 8 one-byte gray pixels, which matches the row stride of 8 passed to
    // the raw reader below.
    std::vector<uint8_t> pixels(64, 0x80);
    std::vector<uint8_t> code(40, 0x5A);
    size_t unwritten = 0;
    for (const RstTIFFCoding& row : rst_tiff_codings()) {
        if (row.writable) {
            continue;
        }
        ++unwritten;
        SCOPED_TRACE(row.name);
        // Every refusal names the coding.
        const std::string refusal =
            std::string("RstWriteTIFF::valid_option() - not supported compression (") + row.name +
            ").";
        // The option is made with encode type 0 and its compression is overwritten afterwards.
        // Passing the row's own type to the constructor would report RST_E_INVALID, as the first
        // test checks.
        RstWriteTIFFOption option(200, 200, 0, 0);
        option.compression = row.compression;
        RstHeader gray(8, 8, 8, 1, rst_color_type_gray());
        auto raw = [&] {
            return RstReadRawFromByteArray::create(pixels.data(), gray, 8, false, false);
        };
        auto runs = [] {
            RstNodePtr holder(new Runs);
            return rst_create_end(holder);
        };
        ByteArrayInputStorage in(code.data(), int(code.size()));
        auto coded = [&] {
            // Two entries read from this one storage, so it is rewound before each reader is made.
            in.seek_from_begin(0);
            // The header carries the row's encode type, which is how the refused coding reaches
            // the writer when the option does not name it.
            RstHeader h(8, 8, 8, 1, rst_color_type_gray(), row.encode_type);
            return RstReadCode::create(&in, h, int(code.size()), false);
        };
        using Writer = std::function<RstRoot*(RstRoot*, RstWriteTIFFMultiPageManager*)>;
        struct Entry {
            const char* name;
            std::function<RstRoot*()> input;
            Writer create;
        };
        // This option asks for encode type 0, so a refusal in the coded entries has to come from
        // the input's coding.
        RstWriteTIFFOption plain(200, 200, 0, 0);
        const Entry entries[] = {
            {"RstWriteTIFF::create, lines", raw,
             [&](RstRoot* i, RstWriteTIFFMultiPageManager* m) {
                 return RstWriteTIFF::create(i, m, &option);
             }},
            {"RstWriteTIFF::create, runs", runs,
             [&](RstRoot* i, RstWriteTIFFMultiPageManager* m) {
                 return RstWriteTIFF::create(i, m, &option);
             }},
            {"RstWriteTIFF::create, coded input", coded,
             [&](RstRoot* i, RstWriteTIFFMultiPageManager* m) {
                 return RstWriteTIFF::create(i, m, &plain);
             }},
            {"RstWriteTIFFRaw::create", raw,
             [&](RstRoot* i, RstWriteTIFFMultiPageManager* m) {
                 return RstWriteTIFFRaw::create(i, m, &option);
             }},
            {"RstWriteTIFFCode::create", coded,
             [&](RstRoot* i, RstWriteTIFFMultiPageManager* m) {
                 return RstWriteTIFFCode::create(i, m, &plain);
             }},
            {"RstEncodeAndWriteTIFF::create", raw,
             [&](RstRoot* i, RstWriteTIFFMultiPageManager* m) {
                 return RstEncodeAndWriteTIFF::create(i, m, &option);
             }},
        };
        for (const Entry& e : entries) {
            SCOPED_TRACE(e.name);
            StatusCapture capture;
            // A new storage and manager for each entry keep the size check below from seeing
            // output of an earlier one.
            MemoryOutputStorage storage;
            RstWriteTIFFMultiPageManager* m =
                RstWriteTIFFMultiPageManager::create(&storage, 0, kByteOrderII);
            RstRoot* input = e.input();
            ASSERT_TRUE(input);
            EXPECT_EQ(e.create(input, m), nullptr);
            // back() on an empty vector is undefined, so the test stops here if nothing was
            // reported.
            ASSERT_FALSE(capture.codes.empty());
            EXPECT_EQ(capture.codes.back(), RST_E_OPTION);
            EXPECT_EQ(capture.texts.back(), refusal);
            EXPECT_EQ(capture.count(RST_E_OPTION), 1) << "one refusal, nothing else reported";
            // A refused create() leaves the input with the caller, so the test ends it. The
            // manager is released before the size is read, so that anything written on release
            // would count too.
            input->end();
            RstWriteMultiPageManager::release(m);
            EXPECT_EQ(storage.size(), 0) << "nothing is written";
        }
        int code_out = 0;
        std::string text;
        // valid_option() is also called directly. It returns the code and text through its
        // arguments, and both must equal what the writers reported.
        option.rst_header(gray, false);
        EXPECT_FALSE(RstWriteTIFF::valid_option(option, code_out, text));
        EXPECT_EQ(code_out, RST_E_OPTION);
        EXPECT_EQ(text, refusal);
    }
    // Without this count the loop would pass without testing anything if every row became
    // writable.
    EXPECT_EQ(unwritten, 1u) << "LZW is the one Compression read but never written";
    // A Compression without a row is refused by its number.
    StatusCapture capture;
    // With no row there is no name to print, so the text falls back to the word Compression and
    // the number.
    EXPECT_FALSE(RstWriteTIFF::writes(34712));
    EXPECT_TRUE(capture.has(RST_E_OPTION, "RstWriteTIFF::valid_option() - not supported "
                                          "compression (Compression 34712)."));
}

} // namespace
