// Saved scans appear under their names only when complete, and only in the
// folder the user chose: on both roads of the new-file seam (unnamed files,
// and the ".part" files of file systems without them), a document shows no
// name while its pages are written; a folder removed, renamed away or
// replaced while a page is written fails that page, and nothing is written
// anywhere else; a run's own old ".part" files go at the next start.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/savers/pdf_page_saver.h"
#include "common/savers/tests/saver_test_support.h"
#include "common/savers/tiff_page_saver.h"
#include "common/savers/vmz_page_saver.h"
#include "imaging/core/stream_decorator.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using saver_test::FixedClock;
using saver_test::sorted_files;
using saver_test::test_dib;

// Calls `on_write` once, when the writer puts its first byte into the page;
// buffers as the file storage it stands for does.
class FirstWriteStorage : public StreamDecorator<OutputStorage>, public Bufferable {
public:
    FirstWriteStorage(BufferedFileOutputStorage* link, std::function<void()>* on_write)
        : StreamDecorator(link), file_(link), on_write_(on_write) {}
    int buffer_size() const override { return file_->buffer_size(); }
    int set_buffer_size(int n) override { return file_->set_buffer_size(n); }
    bool flush() override { return file_->flush(); }
    int put(int c) override {
        fire();
        return link_->put(c);
    }
    int write(const void* buf, int n) override {
        fire();
        return link_->write(buf, n);
    }

private:
    void fire() {
        if (*on_write_) {
            auto f = std::move(*on_write_);
            *on_write_ = nullptr;
            f();
        }
    }
    BufferedFileOutputStorage* file_;
    std::function<void()>* on_write_;
};

// A saver whose next page runs `during_page` once it has begun writing.
template <class Saver> class HookedSaver : public Saver {
public:
    template <class... A> explicit HookedSaver(A&&... a) : Saver(std::forward<A>(a)...) {}
    ~HookedSaver() override { this->Finish(); }
    OutputStorage* PageStorage(BufferedFileOutputStorage& file) override {
        storage_ = std::make_unique<FirstWriteStorage>(&file, &during_page);
        return storage_.get();
    }
    std::function<void()> during_page;
    std::unique_ptr<FirstWriteStorage> storage_;
};

struct Format {
    const char* name;
    const char* ext;
    bool document;
    std::function<std::unique_ptr<CPageSaver>(CPushScanClock*, std::function<void()>**)> make;
};

template <class Saver>
std::unique_ptr<CPageSaver> Make(CPushScanClock* clock, std::function<void()>** hook) {
    auto saver = std::make_unique<HookedSaver<Saver>>(clock);
    *hook = &saver->during_page;
    return saver;
}

const Format kFormats[] = {
    {"BMP", "bmp", false, Make<CBmpPageSaver>},  {"JPEG", "jpg", false, Make<CJpegPageSaver>},
    {"TIFF", "tif", true, Make<CTiffPageSaver>}, {"PDF", "pdf", true, Make<CPdfPageSaver>},
    {"Vmz", "vmz", true, Make<CVmzPageSaver>},
};

struct Road {
    const char* name;
    bool part;
};
const Road kRoads[] = {{"unnamed files", false}, {".part files", true}};

bool Save(CPageSaver& saver, int seed) {
    HGLOBAL dib = test_dib(160, 120, 8, 100, 1, seed);
    TW_IMAGEINFO info{};
    info.BitsPerPixel = 8;
    const bool ok = saver.SavePage(dib, info);
    GlobalFree(dib);
    return ok;
}

// Every file under the folder, hidden ones too, with its folder.
std::vector<std::string> Everything(const std::string& dir) {
    std::vector<std::string> all;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        all.push_back(fs::relative(e.path(), dir).string());
    std::sort(all.begin(), all.end());
    return all;
}

TEST(FilesInPlace, ADocumentShowsNoNameUntilItIsComplete) {
    for (const Road& road : kRoads) {
        kv::test::ScopedEnv env;
        env.set("KV_PATHS_TEST_NO_TMPFILE", road.part ? "1" : "0");
        for (const Format& f : kFormats) {
            if (!f.document)
                continue;
            SCOPED_TRACE(std::string(f.name) + ", " + road.name);
            kv::test::TempDir dir("kv-inplace");
            FixedClock clock;
            std::function<void()>* hook = nullptr;
            auto saver = f.make(&clock, &hook);
            ASSERT_TRUE(saver->SetFolder(dir.path()));
            const std::string name = std::string("120314101507-001.") + f.ext;
            const std::vector<std::string> pending =
                road.part ? std::vector<std::string>{"." + name + ".part"}
                          : std::vector<std::string>{};
            for (int page = 0; page < 3; ++page) {
                ASSERT_TRUE(Save(*saver, page));
                EXPECT_EQ(sorted_files(dir.path()), pending) << "after page " << page + 1;
            }
            EXPECT_TRUE(saver->Finish());
            EXPECT_EQ(sorted_files(dir.path()), std::vector<std::string>{name});
            EXPECT_EQ(saver->WrittenFiles(), std::vector<std::string>{dir.file(name)});
        }
    }
}

// The folder taken away while a page is being written: after two saved
// pages for a document, after one for the formats of a file per page.
TEST(FilesInPlace, AFolderThatWentAwayFailsThePageAndNothingGoesElsewhere) {
    const struct {
        const char* what;
        void (*change)(const std::string& folder, const std::string& aside);
    } changes[] = {
        {"removed", [](const std::string& f, const std::string&) { fs::remove_all(f); }},
        {"renamed away", [](const std::string& f, const std::string& a) { fs::rename(f, a); }},
        {"replaced by a file",
         [](const std::string& f, const std::string&) {
             fs::remove_all(f);
             std::FILE* file = std::fopen(f.c_str(), "w");
             std::fclose(file);
         }},
        {"replaced by an empty folder",
         [](const std::string& f, const std::string&) {
             fs::remove_all(f);
             fs::create_directory(f);
         }},
    };
    for (const Road& road : kRoads) {
        kv::test::ScopedEnv env;
        env.set("KV_PATHS_TEST_NO_TMPFILE", road.part ? "1" : "0");
        for (const Format& f : kFormats) {
            for (const auto& c : changes) {
                SCOPED_TRACE(std::string(f.name) + ", " + road.name + ", folder " + c.what);
                kv::test::TempDir top("kv-inplace");
                const std::string folder = top.file("scans");
                const std::string aside = top.file("aside");
                fs::create_directory(folder);
                FixedClock clock;
                std::function<void()>* hook = nullptr;
                auto saver = f.make(&clock, &hook);
                ASSERT_TRUE(saver->SetFolder(folder));
                const int before = f.document ? 2 : 1;
                for (int page = 0; page < before; ++page)
                    ASSERT_TRUE(Save(*saver, page));
                // What the earlier pages left where the user looks.
                const std::vector<std::string> kept =
                    f.document ? std::vector<std::string>{} : sorted_files(folder);
                *hook = [&] { c.change(folder, aside); };
                EXPECT_FALSE(Save(*saver, before));
                saver->Finish();
                EXPECT_EQ(saver->WrittenFiles().size(), kept.size());
                // No final name came into being anywhere: the files of the
                // earlier pages moved with a folder renamed away, or went
                // with one removed.
                std::vector<std::string> want;
                if (std::string(c.what) == "renamed away")
                    for (const std::string& k : kept)
                        want.push_back("aside/" + k);
                if (fs::is_directory(folder) || fs::is_directory(aside))
                    want.push_back(fs::is_directory(aside) ? "aside" : "scans");
                if (fs::is_regular_file(folder))
                    want.push_back("scans");
                std::sort(want.begin(), want.end());
                EXPECT_EQ(Everything(top.path()), want);
            }
        }
    }
}

TEST(FilesInPlace, OnlyTheProgramsOwnOldPartFilesAreRemovedAtTheStart) {
    kv::test::TempDir dir("kv-inplace");
    const struct {
        const char* name;
        int age;
        bool removed;
    } files[] = {
        {".120314101507-001.tif.part", 120, true},      {".120314101507-004.jpg.part", 3600, true},
        {".241231235959-1000.pdf.part", 61 * 60, true}, {".120314101507-001.vmz.part", 10, false},
        {".120314101507-001.doc.part", 120, false},     {".notes.txt.part", 120, false},
        {"120314101507-001.tif", 120, false},           {".120314101507-001.tif", 120, false},
        {".12031410150-001.bmp.part", 120, false},      {".12031410150x-001.bmp.part", 120, false},
    };
    const time_t now = ::time(nullptr);
    for (const auto& f : files) {
        std::FILE* file = std::fopen(dir.file(f.name).c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
        const struct timespec t[2] = {{now - f.age, 0}, {now - f.age, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, dir.file(f.name).c_str(), t, 0), 0);
    }
    CBmpPageSaver saver;
    ASSERT_TRUE(saver.SetFolder(dir.path()));
    saver.RemoveAbandonedFiles();
    for (const auto& f : files)
        EXPECT_EQ(fs::exists(dir.file(f.name)), !f.removed) << f.name;
}

TEST(FilesInPlace, ScanNamesAreKnownByTheirPattern) {
    const struct {
        const char* name;
        bool scan;
    } names[] = {
        {"120314101507-001.bmp", true},    {"120314101507-001.jpg", true},
        {"120314101507-001.tif", true},    {"120314101507-001.pdf", true},
        {"120314101507-001.vmz", true},    {"120314245959-1234.tif", true},
        {"120314101507-01.tif", false},    {"12031410150-001.tif", false},
        {"120314101507_001.tif", false},   {"120314101507-001.png", false},
        {"120314101507-001.tif.x", false}, {"a20314101507-001.tif", false},
        {"120314101507-0a1.tif", false},   {"", false},
    };
    for (const auto& n : names)
        EXPECT_EQ(IsScanFileName(n.name), n.scan) << n.name;
}

} // namespace
