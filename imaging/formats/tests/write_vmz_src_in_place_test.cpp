// A page that lies in memory is coded and thumbnailed from where it lies;
// the document must be the one the same page makes through a reader that
// copies every line out.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "imaging/core/memory_storage.h"
#include "imaging/core/read_raw.h"
#include "imaging/formats/tests/write_vmz_support.h"
#include "tests/support/stored_raster_reader.h"

namespace {

using kv::test::Raster;
using kv::test::StoredRasterReader;

using Manager = std::unique_ptr<RstWriteVMZManager, void (*)(RstWriteVMZManager*)>;

Manager manager_over(OutputStorage* storage) {
    return {RstWriteVMZManager::create(storage, RstVMZNames("M5570 QD", ".")),
            [](RstWriteVMZManager* m) { RstWriteMultiPageManager::release(m); }};
}

// The ways a page reaches the page source.
enum class Input {
    byte_array,        // RstReadRawFromByteArray: stored lines
    byte_array_bottom, // the same over a bottom-up copy
    storage,           // RstReadRaw over a memory storage: no stored lines
    offered,           // StoredRasterReader in place
    through_copy,      // StoredRasterReader through a copy_line
    hidden,            // StoredRasterReader keeping them back
};

const char* name(Input input) {
    switch (input) {
    case Input::byte_array:
        return "byte array";
    case Input::byte_array_bottom:
        return "bottom-up byte array";
    case Input::storage:
        return "storage";
    case Input::offered:
        return "offered in place";
    case Input::through_copy:
        return "offered through a copy";
    case Input::hidden:
        return "hidden";
    }
    return "?";
}

// Everything an input needs to live as long as the document's page.
struct Feed {
    Raster bottom_up;
    MemoryOutputStorage bytes;
    std::shared_ptr<kv::test::SourceLog> log = std::make_shared<kv::test::SourceLog>();
};

RstRoot* reader_for(Input input, const Raster& page, Feed& feed) {
    switch (input) {
    case Input::byte_array:
        return kv::test::raster_reader(page);
    case Input::byte_array_bottom: {
        feed.bottom_up = page;
        for (int y = 0; y < page.header.height; ++y) {
            std::copy(page.line(y), page.line(y) + page.line_bytes,
                      feed.bottom_up.line(page.header.height - 1 - y));
        }
        return RstReadRawFromByteArray::create(feed.bottom_up.bytes.data(), page.header,
                                               page.line_bytes, true, false);
    }
    case Input::storage: {
        feed.bytes.write(page.bytes.data(), int(page.bytes.size()));
        auto* in = new MemoryInputStorage(feed.bytes);
        return rst_create_object_reader_raw(in, page.header, unsigned(page.line_bytes), false,
                                            false);
    }
    case Input::offered:
        return StoredRasterReader::create(page, StoredRasterReader::in_place, feed.log);
    case Input::through_copy:
        return StoredRasterReader::create(page, StoredRasterReader::through_copy, feed.log);
    case Input::hidden:
        return StoredRasterReader::create(page, StoredRasterReader::hidden, feed.log);
    }
    return nullptr;
}

// A document of the page written twice (so that a second page starts from
// the state the first leaves), or empty after a failure.
std::vector<uint8_t> document(const Raster& page, float dpi, Input input, Feed& first,
                              Feed& second) {
    MemoryOutputStorage storage;
    Manager m = manager_over(&storage);
    if (!m) {
        ADD_FAILURE() << "no manager";
        return {};
    }
    for (Feed* feed : {&first, &second}) {
        const int status =
            vmz_write::write_node(m.get(), reader_for(input, page, *feed), vmz_write::param(dpi));
        if (status != 1) {
            ADD_FAILURE() << "page refused: " << status;
            return {};
        }
    }
    if (RstWriteMultiPageManager::release(m.release()) != 1) {
        ADD_FAILURE() << "document not closed";
        return {};
    }
    return vmz_write::bytes_of(storage);
}

TEST(WriteVmzSrcInPlace, EveryInputGivesTheDocumentOfTheCopiedLines) {
    struct Case {
        int width, height, samples;
        const RstColorType* type;
        float dpi;
        const char* what;
    } const cases[] = {
        {340, 440, 3, rst_color_type_rgb(), 200, "colour, thumbnail reduced by a fraction"},
        {300, 400, 3, rst_color_type_rgb(), 100, "colour, thumbnail height an exact eighth"},
        {97, 131, 3, rst_color_type_ycbcr(), 300, "YCbCr, odd sizes"},
        {250, 333, 1, rst_color_type_gray(), 200, "gray"},
        {250, 333, 1, rst_color_type_gray_reverse(), 150, "gray reverse"},
        {40, 30, 3, rst_color_type_rgb(), 200, "too small for a thumbnail"},
        {1, 1, 3, rst_color_type_rgb(), 200, "one pixel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Raster page = kv::test::make_raster_page(c.width, c.height, c.samples, 9);
        page.header.color_type = c.type;
        Feed a, b;
        const std::vector<uint8_t> want = document(page, c.dpi, Input::storage, a, b);
        ASSERT_FALSE(want.empty());
        for (Input input : {Input::byte_array, Input::byte_array_bottom, Input::offered,
                            Input::through_copy, Input::hidden}) {
            SCOPED_TRACE(name(input));
            Feed first, second;
            EXPECT_EQ(document(page, c.dpi, input, first, second), want);
        }
    }
}

TEST(WriteVmzSrcInPlace, ColourLinesInMemoryAreNeverCopiedOut) {
    // Both chains of a colour page take its lines where they lie; the
    // image's reads skip the input along, so it ends past every line.
    const Raster page = kv::test::make_raster_page(340, 440, 3, 4);
    struct Case {
        Input input;
        bool read_out;
    } const cases[] = {
        {Input::offered, false},
        {Input::through_copy, true},
        {Input::hidden, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(name(c.input));
        Feed first, second;
        ASSERT_FALSE(document(page, 200, c.input, first, second).empty());
        for (Feed* feed : {&first, &second}) {
            if (c.read_out) {
                EXPECT_GE(feed->log->reads, page.header.height);
            } else {
                EXPECT_EQ(feed->log->reads, 0);
                EXPECT_EQ(feed->log->skipped, uint64_t(page.header.height));
            }
            EXPECT_TRUE(feed->log->deleted);
        }
    }
}

} // namespace
