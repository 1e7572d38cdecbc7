// A disk that fills in the middle of a document: at half a page nothing is
// kept; at two and a half pages the document ends at its two complete pages
// (TIFF its chain of directories, PDF its cross-reference table and trailer,
// Vmz its index) and each peer reads it whole: libtiff's tiffinfo, qpdf
// --check and poppler, the Vmz tests' own reader. The failure is still
// reported.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/savers/pdf_page_saver.h"
#include "common/savers/tests/saver_test_support.h"
#include "common/savers/tiff_page_saver.h"
#include "common/savers/vmz_page_saver.h"
#include "imaging/core/stream_decorator.h"
#include "tests/support/image_compare.h"
#include "tests/support/pdf_checks.h"
#include "tests/support/require_tools.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace {

using saver_test::FixedClock;
using saver_test::sorted_files;
using saver_test::test_dib;

// Takes `room` bytes and then no more, as a disk that is full: a write
// that does not fit is cut short and marks the storage failed.
class FillingStorage : public StreamDecorator<OutputStorage>, public Bufferable {
public:
    FillingStorage(BufferedFileOutputStorage* link, long room)
        : StreamDecorator(link), file_(link), room_(room) {}
    int put(int c) override {
        unsigned char b = static_cast<unsigned char>(c);
        return write(&b, 1) == 1 ? (c & 0xFF) : -1;
    }
    int write(const void* buf, int n) override {
        const int fits = int(std::max(0L, std::min<long>(n, room_ - taken_)));
        full_ = full_ || fits < n;
        const int w = fits > 0 ? link_->write(buf, fits) : 0;
        taken_ += w;
        return w;
    }
    bool io_failed() const override { return full_ || link_->io_failed(); }
    int buffer_size() const override { return file_->buffer_size(); }
    int set_buffer_size(int n) override { return file_->set_buffer_size(n); }
    bool flush() override { return file_->flush(); }
    long taken() const { return taken_; }

private:
    BufferedFileOutputStorage* file_;
    long room_;
    long taken_ = 0;
    bool full_ = false;
};

template <class Saver> class FillingSaver : public Saver {
public:
    FillingSaver(CPushScanClock* clock, long room) : Saver(clock), room_(room) {}
    ~FillingSaver() override { this->Finish(); }
    OutputStorage* PageStorage(BufferedFileOutputStorage& file) override {
        storage_ = std::make_unique<FillingStorage>(&file, room_);
        return storage_.get();
    }
    long taken() const { return storage_ ? storage_->taken() : 0; }

private:
    long room_;
    std::unique_ptr<FillingStorage> storage_;
};

bool Save(CPageSaver& saver, int seed) {
    HGLOBAL dib = test_dib(400, 300, 24, 100, 1, seed * 40);
    TW_IMAGEINFO info{};
    info.BitsPerPixel = 24;
    const bool ok = saver.SavePage(dib, info);
    GlobalFree(dib);
    return ok;
}

// The pages a peer finds in the file, or -1 when it does not read it whole.
int TiffPages(const std::string& path) {
    kv::test::ToolResult r = kv::test::run_tool({"tiffinfo", "-D", path});
    if (!r.ok() || !r.err.empty())
        return -1;
    int n = 0;
    for (size_t at = r.out.find("TIFF Directory"); at != std::string::npos;
         at = r.out.find("TIFF Directory", at + 1))
        ++n;
    return n;
}

int PdfPages(const std::string& path) {
    kv::test::ToolResult r = kv::test::run_tool({"qpdf", "--check", path});
    if (!r.ok())
        return -1;
    return std::atoi(kv::test::pdf_info_field(path, "Pages").c_str());
}

int VmzPages(const std::string& path) {
    kv::test::ToolResult r = kv::test::run_tool(
        {kv::test::python(), std::string(KV_SOURCE_DIR) + "/imaging/formats/tests/vmz_reader.py",
         "read", path});
    const size_t at = r.out.find("\npages=");
    return r.ok() && at != std::string::npos ? std::atoi(r.out.c_str() + at + 7) : -1;
}

struct Format {
    const char* name;
    const char* ext;
    std::function<std::unique_ptr<CPageSaver>(CPushScanClock*, long)> make;
    std::function<long(const CPageSaver&)> taken;
    int (*pages)(const std::string&);
};

template <class Saver>
Format MakeFormat(const char* name, const char* ext, int (*pages)(const std::string&)) {
    return {
        name, ext,
        [](CPushScanClock* c, long room) { return std::make_unique<FillingSaver<Saver>>(c, room); },
        [](const CPageSaver& s) { return static_cast<const FillingSaver<Saver>&>(s).taken(); },
        pages};
}

TEST(DocumentFullDisk, TheCompletePagesAreKeptWhereTheFormatCanEndThere) {
    REQUIRE_TOOLS("tiffinfo", "qpdf", "pdfinfo", "python3");
    const Format formats[] = {
        MakeFormat<CTiffPageSaver>("TIFF", "tif", TiffPages),
        MakeFormat<CPdfPageSaver>("PDF", "pdf", PdfPages),
        MakeFormat<CVmzPageSaver>("Vmz", "vmz", VmzPages),
    };
    for (const Format& f : formats) {
        SCOPED_TRACE(f.name);
        // How many bytes each page takes, on a disk with room.
        std::vector<long> after;
        {
            kv::test::TempDir dir("kv-fill");
            FixedClock clock;
            auto saver = f.make(&clock, 1L << 30);
            ASSERT_TRUE(saver->SetFolder(dir.path()));
            for (int page = 0; page < 3; ++page) {
                ASSERT_TRUE(Save(*saver, page));
                after.push_back(f.taken(*saver));
            }
        }
        const struct {
            const char* what;
            long room;
            int pages; // kept; 0 for no file
        } fills[] = {
            {"half a page", after[0] / 2, 0},
            {"two pages and a half", after[1] + (after[2] - after[1]) / 2, 2},
        };
        for (const auto& fill : fills) {
            SCOPED_TRACE(fill.what);
            kv::test::TempDir dir("kv-fill");
            FixedClock clock;
            auto saver = f.make(&clock, fill.room);
            ASSERT_TRUE(saver->SetFolder(dir.path()));
            bool failed = false;
            for (int page = 0; page < 3 && !failed; ++page)
                failed = !Save(*saver, page);
            EXPECT_TRUE(failed);
            EXPECT_FALSE(saver->Finish() && !failed) << "the failure is reported";
            const std::vector<std::string> files = sorted_files(dir.path());
            if (fill.pages == 0) {
                EXPECT_TRUE(files.empty());
                EXPECT_TRUE(saver->WrittenFiles().empty());
                continue;
            }
            ASSERT_EQ(files, std::vector<std::string>{std::string("120314101507-001.") + f.ext});
            EXPECT_EQ(saver->WrittenFiles().size(), 1u);
            EXPECT_EQ(f.pages(dir.file(files[0])), fill.pages);
        }
    }
}

} // namespace
