// The probe's own rules, on small files made here: the refused arguments,
// data of no format, the status context's switches, and the storage's
// position kept also when a reader's failure report unwinds.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/byte_array_storage.h"
#include "imaging/core/file_storage.h"
#include "imaging/core/status.h"
#include "imaging/probe/image_info.h"
#include "tests/support/imaging/quiet_reports.h"
#include "tests/support/tiff_builder.h"

namespace {

using Bytes = std::vector<uint8_t>;

class ImageProbe : public codec_test::QuietReports {
protected:
    bool reported(int code, const std::string& text) {
        for (const auto& r : reports()) {
            if (r.first == code && r.second == text) {
                return true;
            }
        }
        return false;
    }
};

// An EDMICS run-length head: 9 lines of 21 pixels at 300 dpi, no entries.
Bytes edmics_rlc() {
    Bytes b = {'R', 'L', 'C', 0, 0, 0, 0, 7, 0, 9, 0, 21, 0, 1, 1, 0x2C, 0, 0, 0, 0};
    b.insert(b.end(), {0, 0, 0, 8});
    b.resize(b.size() + 20);
    return b;
}

// One 8-bit gray page of 4 x 2 pixels at 300 dpi.
Bytes gray_tiff() {
    kv::test::TiffBuilder t;
    t.add_page(4, 2, 1, 8, 1, 1, {Bytes(8, 0x80)}, 2);
    return t.bytes();
}

// A Sun raster header of width 0, which its reader reports (-201).
Bytes bad_sun() {
    Bytes b = {0x59, 0xA6, 0x6A, 0x95};
    for (uint32_t word : {0u, 3u, 8u, 0u, 1u, 0u, 0u}) {
        b.insert(b.end(),
                 {uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word)});
    }
    b.resize(b.size() + 16);
    return b;
}

TEST_F(ImageProbe, RefusesWhatCannotBeProbed) {
    const Bytes data = edmics_rlc();
    ByteArrayInputStorage storage(data.data(), int(data.size()));
    FileInputStorage closed;
    struct Case {
        const char* what;
        InputStorage* storage;
        int page;
    } cases[] = {
        {"no storage", nullptr, 1},
        {"a storage that failed", &closed, 1},
        {"page 0", &storage, 0},
        {"a negative page", &storage, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reports().clear();
        EXPECT_EQ(RstImageInfo::create(c.storage, c.page), nullptr);
        EXPECT_TRUE(reported(RST_E_INVALID, "RstImageInfo::create()"));
    }
    EXPECT_EQ(storage.tell(), 0);
}

TEST_F(ImageProbe, DataOfNoFormatGivesNothingAndSaysNothing) {
    const std::string text = "neither an image nor a document, only text";
    const Bytes zeros(4096, 0);
    for (const Bytes& data : {Bytes(text.begin(), text.end()), zeros, Bytes{'%', 'P', 'D', 'F'}}) {
        ByteArrayInputStorage storage(data.data(), int(data.size()));
        storage.seek_from_begin(3);
        const int before = storage.tell();
        EXPECT_EQ(RstImageInfo::create(&storage, 1), nullptr);
        EXPECT_EQ(storage.tell(), before);
    }
    EXPECT_TRUE(reports().empty()) << reports().front().second;
}

// The probe reads from the beginning whatever the position, and puts the
// storage back where it stood.
TEST_F(ImageProbe, ReadsFromTheBeginningAndKeepsThePosition) {
    const Bytes data = edmics_rlc();
    ByteArrayInputStorage storage(data.data(), int(data.size()));
    storage.seek_from_begin(11);
    std::unique_ptr<RstImageInfo> info(RstImageInfo::create(&storage, 1));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->format().code(), RstImageFormat::EDMICS_RLC);
    EXPECT_EQ(info->width, 21);
    EXPECT_EQ(info->height, 9);
    EXPECT_EQ(info->x_resolution(), 300);
    EXPECT_EQ(info->y_resolution(), 300);
    EXPECT_EQ(info->page_count(), 0);
    EXPECT_EQ(storage.tell(), 11);
    EXPECT_EQ(RstImageInfo::create(&storage, 2), nullptr) << "one page only";
    EXPECT_EQ(storage.tell(), 11);
}

// Each probe runs only while its switch of the status context is on.
TEST_F(ImageProbe, SwitchesTurnProbesOff) {
    const Bytes rlc = edmics_rlc(), tiff = gray_tiff();
    struct Case {
        const char* what;
        const Bytes& data;
        int switch_index;
        int32_t code;
    } cases[] = {
        {"EDMICS RLC", rlc, 9, RstImageFormat::EDMICS_RLC},
        {"TIFF", tiff, 0, RstImageFormat::TIFF},
    };
    RstStatusContext* context = rst_status_context();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ByteArrayInputStorage storage(c.data.data(), int(c.data.size()));
        std::unique_ptr<RstImageInfo> on(RstImageInfo::create(&storage, 1));
        ASSERT_TRUE(on);
        EXPECT_EQ(on->format().code(), c.code);
        context->set_status_switch(c.switch_index, false);
        std::unique_ptr<RstImageInfo> off(RstImageInfo::create(&storage, 1));
        context->set_status_switch(c.switch_index, true);
        EXPECT_FALSE(off);
    }
}

// Under the default observer a reader's failure report throws through the
// probe: the storage still ends where it stood.
TEST(ImageProbeUnwinding, APositionSurvivesAThrownReport) {
    const Bytes data = bad_sun();
    ByteArrayInputStorage storage(data.data(), int(data.size()));
    storage.seek_from_begin(5);
    try {
        std::unique_ptr<RstImageInfo> info(RstImageInfo::create(&storage, 1));
        ADD_FAILURE() << "the width 0 was not reported";
    } catch (const RstStatus& status) {
        EXPECT_EQ(status.code(), -201);
    }
    EXPECT_EQ(storage.tell(), 5);
}

} // namespace
