// The encode node codes lines that lie in memory from where they lie: the
// code must be that of the same lines read out one by one, also across a
// reset, and the input must stand where a reading encoder leaves it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "imaging/jpeg/jpeg_engine.h"
#include "imaging/jpeg/jpeg_option.h"
#include "imaging/jpeg/write_jpeg.h"
#include "tests/support/stored_raster_reader.h"

namespace {

using kv::test::Raster;
using kv::test::SourceLog;
using kv::test::StoredRasterReader;

// Reads up to `chunks` chunks of code (all of it for -1).
std::vector<uint8_t> code(RstEncodeJPEG* e, int chunks = -1) {
    // One buffer of line_bytes() serves each read; only the n bytes that a read reports are kept,
    // so a short last chunk adds no stale tail.
    std::vector<uint8_t> buf(size_t(e->line_bytes())), all;
    int n;
    // With chunks at -1 the counter starts at 0 and climbs away from it, so only a read result of
    // 0 or below ends the loop. A failure code ends it just as the end of the stream does, which
    // is why the callers compare the bytes themselves.
    for (int i = 0; i != chunks && (n = e->read(buf.data())) > 0; ++i) {
        all.insert(all.end(), buf.begin(), buf.begin() + n);
    }
    return all;
}

// The log is held by shared pointer because the counts are looked at after the encoder, and the
// reader under it, have been ended.
struct Coded {
    std::vector<uint8_t> first;       // the whole stream
    std::vector<uint8_t> after_reset; // the whole stream again after a reset part-way
    std::shared_ptr<SourceLog> log = std::make_shared<SourceLog>();
    uint32_t position = 0; // where the input stood at the end
};

// Codes the page three times with one encoder: whole, part-way, and whole again after a second
// reset. The input is ended here only if no encoder was made; otherwise e->end() is the one
// closing call.
Coded encode(const Raster& page, StoredRasterReader::Mode mode, const RstEncodeJPEGOption& o,
             int chunks_before_reset) {
    Coded out;
    StoredRasterReader* in = StoredRasterReader::create(page, mode, out.log);
    RstEncodeJPEG* e = RstEncodeJPEG::create(in, &o);
    if (!e) {
        ADD_FAILURE() << "no encoder";
        in->end();
        return out;
    }
    out.first = code(e);
    // The position has to be taken before the reset below, which starts the input over.
    out.position = in->position();
    e->reset();
    // Stopping after a few chunks leaves lines and code half used, so the next reset has to drop
    // state from the middle of a page.
    code(e, chunks_before_reset);
    e->reset();
    out.after_reset = code(e);
    e->end();
    return out;
}

TEST(JPEGEncodeInPlace, LinesWhereTheyLieCodeAsLinesReadOut) {
    struct Case {
        int width, height, samples;
        const RstColorType* type;
        uint32_t sampling;
        bool rgb_matrix;
    } const cases[] = {
        {203, 157, 3, rst_color_type_rgb(), RST_JPEG_SAMPLING_422, true},
        {64, 48, 3, rst_color_type_ycbcr(), RST_JPEG_SAMPLING_420, false},
        {37, 29, 3, rst_color_type_ycbcr(), RST_JPEG_SAMPLING_444, false},
        {1, 1, 3, rst_color_type_rgb(), RST_JPEG_SAMPLING_422, true},
        {250, 333, 1, rst_color_type_gray(), RST_JPEG_SAMPLING_422, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.samples);
        Raster page = kv::test::make_raster_page(c.width, c.height, c.samples, 3);
        page.header.color_type = c.type;
        RstEncodeJPEGOption o(75, c.sampling);
        if (c.rgb_matrix) {
            o.rgb_conversion = RST_JPEG_RGB_MATRIX12;
        }
        const Coded read_out = encode(page, StoredRasterReader::hidden, o, 1);
        // Four bytes are no more than a start and an end marker; asking for more keeps two empty
        // streams from passing as equal.
        ASSERT_GT(read_out.first.size(), 4u);
        EXPECT_EQ(read_out.after_reset, read_out.first);
        EXPECT_EQ(read_out.log->skips, 0);
        for (StoredRasterReader::Mode mode :
             {StoredRasterReader::in_place, StoredRasterReader::through_copy}) {
            SCOPED_TRACE(mode == StoredRasterReader::in_place ? "in place" : "through a copy");
            const Coded got = encode(page, mode, o, 1);
            EXPECT_EQ(got.first, read_out.first);
            EXPECT_EQ(got.after_reset, read_out.first);
            EXPECT_EQ(got.position, uint32_t(c.height)) << "the input is past every line";
            EXPECT_EQ(got.log->resets, read_out.log->resets);
            if (mode == StoredRasterReader::in_place) {
                // Zero reads proves that the lines were taken from memory; equal bytes alone would
                // also come from an encoder that fell back to reading.
                EXPECT_EQ(got.log->reads, 0);
            } else {
                EXPECT_EQ(got.log->reads, read_out.log->reads);
            }
        }
    }
}

TEST(JPEGEncodeInPlace, SkippingCodeIsStillRefused) {
    const Raster page = kv::test::make_raster_page(32, 16, 1, 2);
    StoredRasterReader* in = StoredRasterReader::create(page, StoredRasterReader::in_place);
    RstEncodeJPEG* e = RstEncodeJPEG::create(in, nullptr);
    ASSERT_NE(e, nullptr);
    kv::test::StatusRecorder recorder;
    EXPECT_EQ(e->skip(1), 0u);
    EXPECT_EQ(recorder.last().first, RST_E_UNSUPPORTED);
    EXPECT_EQ(in->position(), 0u) << "a refused skip leaves the input alone";
    e->end();
}

} // namespace
