// The Vmz manager and page source: what a page may be, how failures end
// the document, and the engine's temporary files.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cmath>
#include <limits>
#include <memory>

#include "imaging/core/status.h"
#include "imaging/formats/fmt_lib_vmz.h"
#include "imaging/formats/tests/write_vmz_support.h"
#include "tests/support/imaging/limited_storage.h"
#include "tests/support/temp_dir.h"

using vmz_write::param;
using vmz_write::status_of;
using vmz_write::write_page;

namespace {

struct Released {
    int status;
    std::vector<uint8_t> bytes;
};

std::unique_ptr<RstWriteVMZManager, void (*)(RstWriteVMZManager*)>
manager_over(OutputStorage* storage, const RstVMZNames& names = RstVMZNames("M5570 QD", ".")) {
    return {RstWriteVMZManager::create(storage, names),
            [](RstWriteVMZManager* m) { RstWriteMultiPageManager::release(m); }};
}

int release(std::unique_ptr<RstWriteVMZManager, void (*)(RstWriteVMZManager*)>& m) {
    return RstWriteMultiPageManager::release(m.release());
}

int files_in(const std::string& dir) {
    int n = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            n += e->d_name[0] != '.';
        }
        closedir(d);
    }
    return n;
}

kv::test::Raster bilevel(int w, int h) {
    kv::test::Raster r = kv::test::make_noise(w, h, 1, 1, uint32_t(w * 31 + h));
    return r;
}

TEST(WriteVmzParam, EveryWordHasItsRange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        void (*set)(RstWriteVMZSRCParam&, float);
        float value;
        bool valid;
    };
    const Case cases[] = {
        {"defaults", [](RstWriteVMZSRCParam&, float) {}, 0, true},
        {"x scale 8", [](RstWriteVMZSRCParam& p, float v) { p.x_scale = v; }, 8.0f, true},
        {"x scale 7.9", [](RstWriteVMZSRCParam& p, float v) { p.x_scale = v; }, 7.9f, false},
        {"y scale 400.1", [](RstWriteVMZSRCParam& p, float v) { p.y_scale = v; }, 400.1f, false},
        {"y scale NaN", [](RstWriteVMZSRCParam& p, float v) { p.y_scale = v; }, nan, false},
        {"rotation 270", [](RstWriteVMZSRCParam& p, float v) { p.rotation = uint32_t(v); }, 270,
         true},
        {"rotation 45", [](RstWriteVMZSRCParam& p, float v) { p.rotation = uint32_t(v); }, 45,
         false},
        {"rotation 360", [](RstWriteVMZSRCParam& p, float v) { p.rotation = uint32_t(v); }, 360,
         false},
        {"left 50000", [](RstWriteVMZSRCParam& p, float v) { p.left = uint32_t(v); }, 50000, true},
        {"left 50001", [](RstWriteVMZSRCParam& p, float v) { p.left = uint32_t(v); }, 50001, false},
        {"bottom 50001", [](RstWriteVMZSRCParam& p, float v) { p.bottom = uint32_t(v); }, 50001,
         false},
        {"quality 100", [](RstWriteVMZSRCParam& p, float v) { p.jpeg_quality = uint32_t(v); }, 100,
         true},
        {"quality 101", [](RstWriteVMZSRCParam& p, float v) { p.jpeg_quality = uint32_t(v); }, 101,
         false},
        {"coding 2", [](RstWriteVMZSRCParam& p, float v) { p.bilevel_coding = int(v); }, 2, false},
        // The thumbnail is never enlarged from the page: 12.5 dpi at 100 %.
        {"12.5 dpi", [](RstWriteVMZSRCParam& p, float v) { p.x_resolution = v; }, 12.5f, true},
        {"12 dpi", [](RstWriteVMZSRCParam& p, float v) { p.y_resolution = v; }, 12.0f, false},
        {"NaN dpi", [](RstWriteVMZSRCParam& p, float v) { p.x_resolution = v; }, nan, false},
    };
    MemoryOutputStorage storage;
    auto m = manager_over(&storage);
    ASSERT_TRUE(m);
    const kv::test::Raster page = bilevel(64, 64);
    for (const Case& c : cases) {
        RstWriteVMZSRCParam p;
        c.set(p, c.value);
        EXPECT_EQ(p.valid(), c.valid) << c.what;
        if (!c.valid) {
            EXPECT_EQ(write_page(m.get(), page, p), RST_E_INVALID) << c.what;
        }
    }
    // The refusals left the document whole.
    EXPECT_EQ(release(m), 1);
}

TEST(WriteVmzSrc, InputsThePageCanCarry) {
    struct Case {
        int width, height, bits, samples;
        int status;
    };
    const Case cases[] = {
        {8, 100, 1, 1, RST_E_HEADER},
        {9, 100, 1, 1, 1},
        {100, 1, 1, 1, RST_E_HEADER},
        {100, 2, 1, 1, 1},
        {65501, 1, 8, 1, RST_E_HEADER},
        {30, 20, 8, 4, RST_E_HEADER},
        {30, 20, 8, 3, 1},
        {30, 20, 8, 1, 1},
    };
    MemoryOutputStorage storage;
    auto m = manager_over(&storage);
    int pages = 0;
    for (const Case& c : cases) {
        kv::test::Raster r(c.width, c.height, c.bits, c.samples);
        EXPECT_EQ(write_page(m.get(), r, param(200)), c.status) << c.width << "x" << c.height;
        pages += c.status == 1;
    }
    // Labels the page cannot take: a CMYK page, RGB claimed by a 1-bit page.
    EXPECT_EQ(write_page(m.get(), kv::test::Raster(30, 20, 8, 1), param(200), rst_color_type_rgb()),
              RST_E_HEADER);
    EXPECT_EQ(m->pages_kept(), uint32_t(pages));
    EXPECT_EQ(release(m), 1);
}

TEST(WriteVmzManager, TheThousandthPageIsRefused) {
    MemoryOutputStorage storage;
    auto m = manager_over(&storage);
    const kv::test::Raster page = bilevel(9, 2); // no thumbnail at 200 dpi
    for (int i = 0; i < RstWriteVMZManager::kMaxPages; ++i) {
        ASSERT_EQ(write_page(m.get(), page, param(200)), 1) << "page " << i + 1;
    }
    EXPECT_EQ(write_page(m.get(), page, param(200)), RST_E_NOMEM);
    EXPECT_EQ(m->pages_kept(), 999u);
    // The refused page reached the engine; the document still ends after
    // the 999 complete pages.
    EXPECT_EQ(release(m), 1);
    EXPECT_GT(storage.size(), 999 * 20);
}

TEST(WriteVmzManager, AFullStorageEndsWithAnIoFailureAndLeavesNoTemporaryFile) {
    kv::test::TempDir tmp("kvvmztmp");
    RstVMZNames names("M5570 QD", tmp.path());
    names.use_temporary_directory = 1;
    const kv::test::Raster colour = kv::test::make_raster_page(300, 400, 3, 7);
    const kv::test::Raster line_art = bilevel(400, 500);
    // The whole document, to place the limits.
    MemoryOutputStorage whole;
    {
        auto m = manager_over(&whole, names);
        ASSERT_EQ(write_page(m.get(), colour, param(150)), 1);
        ASSERT_EQ(write_page(m.get(), line_art, param(200)), 1);
        ASSERT_EQ(release(m), 1);
    }
    const int size = whole.size();
    for (int limit : {10, 600, size / 2, size - 40, size - 1}) {
        SCOPED_TRACE(limit);
        kv::test::LimitedStorage storage(limit);
        std::unique_ptr<RstWriteVMZManager, void (*)(RstWriteVMZManager*)> m(
            nullptr, [](RstWriteVMZManager* p) { RstWriteMultiPageManager::release(p); });
        int status = status_of([&] { m.reset(RstWriteVMZManager::create(&storage, names)); });
        if (m) {
            const int first = write_page(m.get(), colour, param(150));
            const int second = first == 1 ? write_page(m.get(), line_art, param(200)) : 1;
            EXPECT_TRUE(first == 1 || first == RST_E_IO);
            EXPECT_TRUE(second == 1 || second == RST_E_IO);
            status = release(m);
            EXPECT_EQ(rst_status_context()->last_status(), RST_E_IO);
        }
        EXPECT_EQ(status, RST_E_IO);
        EXPECT_EQ(files_in(tmp.path()), 0);
    }
}

TEST(WriteVmzManager, ReleaseEndsTheDocumentAndRecordsAFailedEnd) {
    // The storage takes the pages but not the descriptor block: the failure
    // comes back from release, not lost in a destructor.
    MemoryOutputStorage whole;
    const kv::test::Raster page = bilevel(200, 300);
    {
        auto m = manager_over(&whole);
        ASSERT_EQ(write_page(m.get(), page, param(200)), 1);
        ASSERT_EQ(release(m), 1);
    }
    kv::test::LimitedStorage storage(whole.size() - 10);
    auto m = manager_over(&storage);
    ASSERT_EQ(write_page(m.get(), page, param(200)), 1);
    rst_record_status(1);
    EXPECT_EQ(release(m), RST_E_IO);
    EXPECT_EQ(rst_status_context()->last_status(), RST_E_IO);
    // A manager deleted without release still ends its document.
    MemoryOutputStorage deleted;
    {
        RstWriteVMZManager* raw =
            RstWriteVMZManager::create(&deleted, RstVMZNames("M5570 QD", "."));
        ASSERT_EQ(write_page(raw, page, param(200)), 1);
        delete raw;
    }
    EXPECT_EQ(vmz_write::bytes_of(deleted), vmz_write::bytes_of(whole));
}

TEST(WriteVmzManager, APageFailingInTheEngineLeavesTheEarlierPagesComplete) {
    const kv::test::Raster first = bilevel(300, 200);
    const kv::test::Raster colour = kv::test::make_raster_page(160, 120, 3, 3);
    MemoryOutputStorage one_page;
    {
        auto m = manager_over(&one_page);
        ASSERT_EQ(write_page(m.get(), first, param(200)), 1);
        ASSERT_EQ(release(m), 1);
    }
    // Broken scanner data on page 2: nothing of it reached the storage.
    MemoryOutputStorage storage;
    auto m = manager_over(&storage);
    ASSERT_EQ(write_page(m.get(), first, param(200)), 1);
    EXPECT_EQ(vmz_write::write_node(m.get(), vmz_write::failing_reader(colour, 50), param(200)),
              RST_E_BROKEN);
    // A page refused before the engine changes nothing either.
    EXPECT_EQ(write_page(m.get(), bilevel(8, 8), param(200)), RST_E_HEADER);
    EXPECT_EQ(m->pages_kept(), 1u);
    EXPECT_EQ(release(m), 1);
    EXPECT_EQ(vmz_write::bytes_of(storage), vmz_write::bytes_of(one_page));
}

TEST(WriteVmzManager, APageFailingInTheStorageLeavesTheClosingBytesToItsOwner) {
    const kv::test::Raster first = bilevel(300, 200);
    const kv::test::Raster second = kv::test::make_raster_page(400, 300, 3, 5);
    MemoryOutputStorage one_page;
    int64_t committed = 0;
    {
        auto m = manager_over(&one_page);
        ASSERT_EQ(write_page(m.get(), first, param(200)), 1);
        committed = m->committed_size();
        ASSERT_EQ(release(m), 1);
    }
    kv::test::LimitedStorage storage(int(committed) + 3000);
    std::vector<uint8_t> closing;
    auto m = manager_over(&storage);
    m->set_closing_sink(&closing);
    ASSERT_EQ(write_page(m.get(), first, param(200)), 1);
    EXPECT_EQ(m->committed_size(), committed);
    EXPECT_EQ(write_page(m.get(), second, param(150)), RST_E_IO);
    EXPECT_EQ(release(m), RST_E_IO);
    // Cut back and closed with the bytes handed over: the one-page document.
    std::vector<uint8_t> cut = vmz_write::bytes_of(storage);
    ASSERT_GE(cut.size(), size_t(committed));
    cut.resize(size_t(committed));
    cut.insert(cut.end(), closing.begin(), closing.end());
    EXPECT_EQ(cut, vmz_write::bytes_of(one_page));
}

TEST(WriteVmzManager, PagesInMemoryAndInTemporaryFilesMakeTheSameDocument) {
    // In memory the coded image is read straight into its store, growing it
    // under the reads; in files it is copied in. A large colour page passes
    // the store's first block; a line-art page is coded in MMR.
    kv::test::TempDir tmp("kvvmzsame");
    RstVMZNames in_files("M5570 QD", tmp.path());
    in_files.use_temporary_directory = 1;
    const kv::test::Raster colour = kv::test::make_raster_page(1200, 1500, 3, 11);
    const kv::test::Raster line_art = bilevel(800, 1000);
    std::vector<uint8_t> documents[2];
    for (int i = 0; i < 2; ++i) {
        MemoryOutputStorage storage;
        auto m = i == 0 ? manager_over(&storage) : manager_over(&storage, in_files);
        ASSERT_EQ(write_page(m.get(), colour, param(150)), 1);
        ASSERT_EQ(write_page(m.get(), line_art, param(200)), 1);
        ASSERT_EQ(write_page(m.get(), colour, param(300)), 1);
        ASSERT_EQ(release(m), 1);
        documents[i] = vmz_write::bytes_of(storage);
    }
    EXPECT_GT(documents[0].size(), 3u * 65536);
    EXPECT_EQ(documents[0], documents[1]);
    EXPECT_EQ(files_in(tmp.path()), 0);
}

TEST(WriteVmzManager, EnginesSharingATemporaryFolderNeverMeet) {
    kv::test::TempDir tmp("kvvmzshare");
    RstVMZNames names("M5570 QD", tmp.path());
    names.use_temporary_directory = 1;
    MemoryOutputStorage a, b, alone;
    auto ma = manager_over(&a, names);
    auto mb = manager_over(&b, names);
    ASSERT_TRUE(ma && mb);
    const kv::test::Raster pa = kv::test::make_raster_page(200, 150, 3, 1);
    const kv::test::Raster pb = bilevel(320, 240);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(write_page(ma.get(), pa, param(100)), 1);
        ASSERT_EQ(write_page(mb.get(), pb, param(200)), 1);
    }
    EXPECT_EQ(release(ma), 1);
    EXPECT_EQ(release(mb), 1);
    EXPECT_EQ(files_in(tmp.path()), 0);
    // Each document is the one written alone, in memory.
    auto m = manager_over(&alone);
    ASSERT_EQ(write_page(m.get(), pb, param(200)), 1);
    ASSERT_EQ(write_page(m.get(), pb, param(200)), 1);
    EXPECT_EQ(release(m), 1);
    EXPECT_EQ(vmz_write::bytes_of(b), vmz_write::bytes_of(alone));
}

TEST(FmtLibVmz, OperationsOutOfTurnAreRefused) {
    FmtLibVmz engine;
    VmzDataBlock block;
    EXPECT_EQ(engine.FileInit(7, false, "p", 0), VMZ_E_STATE);
    ASSERT_EQ(engine.TaskInit(2, 10300), VMZ_OK);
    EXPECT_EQ(engine.SetTmpPath(std::string(1100, 'd')), VMZ_E_ARGUMENT);
    EXPECT_EQ(engine.DataInit(VMZ_DATA_IMAGE, block), VMZ_E_STATE);
    ASSERT_EQ(engine.FileInit(7, false, "p", 0), VMZ_OK);
    EXPECT_EQ(engine.PageEnd(), VMZ_E_STATE);
    EXPECT_EQ(engine.PutData(reinterpret_cast<const uint8_t*>("x"), 1), VMZ_E_STATE);
    EXPECT_EQ(engine.BufferEnd(), VMZ_E_STATE);
    // An IMS stream must declare its size.
    block.info = {0, 10, 10, 1, 8, 1, 100, 200, 200};
    EXPECT_EQ(engine.DataInit(VMZ_DATA_IMAGE, block), VMZ_E_ARGUMENT);
    block.info = {0, 10, 10, 1, 8, 1, 5, 200, 200};
    EXPECT_EQ(engine.DataInit(VMZ_DATA_IMAGE, block), VMZ_E_ARGUMENT);
    EXPECT_EQ(RstWriteVMZManager::status_of(VMZ_E_TOO_LARGE), RST_E_VMZ_SRC);
    EXPECT_EQ(RstWriteVMZManager::status_of(0x10004000), RST_FAIL);
    EXPECT_EQ(RstWriteVMZManager::status_of(VMZ_OBJECT_DONE), 1);
}

} // namespace
