/*
 * Carries a scanned DIB from a global memory handle to a named file on disk. LoadDib describes the
 * block and builds a chain of readers over its rows; WritePage hands that chain to a format's
 * writer and runs it. CreatePageFile and PublishPageFile stand on either side of the writing, so
 * that the name comes last. They share the time and page number held in the saver, which makes
 * creating a file the step that must come before publishing it, just as LoadDib must come before
 * WritePage.
 */
#include "common/savers/page_saver.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/ascii.h"
#include "imaging/color/reverse_channel.h"
#include "imaging/color/transform_color_to.h"
#include "imaging/core/file_storage.h"
#include "imaging/core/read_raw.h"
#include "imaging/core/run_writer.h"
#include "imaging/core/status.h"
#include "platform/paths/replace_file.h"
#include "platform/twain/global_memory.h"
#include "platform/ui/shell_open_files.h"
#include "platform/winerror/winerror.h"

namespace {

// A TWAIN resolution as whole dots per inch; 0 when it is not a usable number.
int dpi_from_fix32(const TW_FIX32& value) {
    // Frac counts 65536ths: Whole 299 with Frac 65496 is about 299.9994, which becomes 300 below.
    double dpi = value.Whole + value.Frac / 65536.0;
    if (!std::isfinite(dpi) || dpi < 1 || dpi > 100000) {
        return 0;
    }
    return int(dpi + 0.5);
}

// Unlocks the page's block on every path out of LoadDib.
class BlockLock {
public:
    // A failed lock leaves the pointer null, and the destructor then skips the unlock, so locks
    // and unlocks stay paired.
    explicit BlockLock(HGLOBAL handle) : handle_(handle), memory_(GlobalLock(handle)) {}
    ~BlockLock() {
        if (memory_) {
            GlobalUnlock(handle_);
        }
    }
    uint8_t* memory() const { return static_cast<uint8_t*>(memory_); }

private:
    HGLOBAL handle_;
    void* memory_;
};

} // namespace

CPageSaver::CPageSaver(std::string extension, CPushScanClock* clock)
    : extension_(std::move(extension)), clock_(clock ? clock : &CPushScanClock::Process()) {
    time_ = clock_->Now();
}

CPageSaver::~CPageSaver() {
    reader_.reset();
}

bool CPageSaver::FolderExists(const std::string& folder) {
    std::string path = folder;
    while (!path.empty() && (path.back() == '/' || path.back() == '\\')) {
        path.pop_back();
    }
    // A path made only of separators, "/" included, has been stripped to nothing by now and counts
    // as no folder.
    if (path.empty()) {
        return false;
    }
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CPageSaver::SetFolder(const std::string& folder) {
    if (!FolderExists(folder)) {
        return false;
    }
    std::string path = folder;
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) {
        path.pop_back();
    }
    folder_ = path + "/";
    return true;
}

// Builds the reader chain for one page: raw rows, a channel swap for BGR, then the conversion to
// gray or RGB. Pixels are pulled through it only when a writer runs, so the rows that dib_ points
// to must stay in place until the reader is gone.
bool CPageSaver::LoadDib(HGLOBAL image, const TW_IMAGEINFO& info) {
    // The previous page's reader goes first, because it reads the rows described by dib_, which is
    // about to be filled again.
    reader_.reset();
    if (!image) {
        return false;
    }
    BlockLock lock(image);
    if (!lock.memory()) {
        return false;
    }
    std::string error;
    if (!PrepareDibPage(lock.memory(), GlobalSize(image), dib_, error)) {
        std::fprintf(stderr, "kestrowe: page refused: %s\n", error.c_str());
        return false;
    }
    // Each axis finds its resolution by itself: the DIB header first, then the TWAIN image
    // information, then the fallback. With 11811 pels per metre across, 0 down and a YResolution
    // of 200, the page gets 300 by 200 dpi.
    x_dpi_ = DpiFromPelsPerMeter(dib_.width, dib_.x_pels_per_metre);
    y_dpi_ = DpiFromPelsPerMeter(dib_.height, dib_.y_pels_per_metre);
    if (x_dpi_ == 0) {
        x_dpi_ = dpi_from_fix32(info.XResolution);
    }
    if (y_dpi_ == 0) {
        y_dpi_ = dpi_from_fix32(info.YResolution);
    }
    if (x_dpi_ == 0) {
        x_dpi_ = fallback_dpi_;
    }
    if (y_dpi_ == 0) {
        y_dpi_ = fallback_dpi_;
    }

    RstHeader description(dib_.width, dib_.height, dib_.bits, dib_.samples,
                          dib_.rgb ? rst_color_type_rgb() : rst_color_type_gray());
    try {
        // The rows are read where they lie, bottom-up as a DIB holds them.
        RstNodePtr raw(RstReadRawFromByteArray::create(dib_.rows, description, int(dib_.stride),
                                                       dib_.bottom_up, false));
        if (!raw) {
            return false;
        }
        if (dib_.bgr) {
            // Each line is swapped to RGB as it is read; the BMP writer, which
            // wants BGR, reads past the swap.
            RstRoot* rgb = RstReverseChannel3UInt8::create(raw.get());
            if (!rgb) {
                return false;
            }
            // The swap reader has taken the raw one as its input. Without the release, the reset
            // would delete that input under it.
            raw.release();
            raw.reset(rgb);
        }
        RstHeader h(*raw.get());
        const RstColorType* target =
            h.samples == 1 && !h.has_colormap() ? rst_color_type_gray() : rst_color_type_rgb();
        RstRoot* converted = RstTransformColorTo::create(raw.get(), target);
        if (!converted) {
            return false;
        }
        // Either the conversion took the raw reader as its input, or it is the
        // raw reader itself: from here on it goes with `converted`.
        raw.release();
        reader_.reset(converted);
    } catch (const RstStatus& status) {
        std::fprintf(stderr, "kestrowe: page reader failed (status %d)\n", status.code());
        reader_.reset();
        return false;
    }
    return true;
}

RstRead* CPageSaver::TakeReader() {
    return dynamic_cast<RstRead*>(reader_.release());
}

std::string CPageSaver::FolderPath() const {
    // The stored "/scans/" becomes "/scans".
    return folder_.size() > 1 ? folder_.substr(0, folder_.size() - 1) : folder_;
}

std::unique_ptr<kv::paths::NewFile> CPageSaver::CreatePageFile() {
    time_ = clock_->Now();
    // A multi-page document is published after page_ has moved on. This copy keeps the first
    // page's number: a document of three pages begun at page 1 leaves page_ at 4 and is still
    // named -001.
    name_page_ = page_;
    // Bounded: an hour of seconds is far more than any folder holds at once.
    for (int attempt = 0; attempt < 3600; ++attempt) {
        file_name_ = FormatScanFileName(time_, name_page_, extension_);
        try {
            return std::make_unique<kv::paths::NewFile>(FolderPath(), file_name_);
        } catch (const kv::winerror::FileError& e) {
            // The ".part" of a run killed in this second: the next one.
            if (e.error_number() != EEXIST) {
                std::fprintf(stderr, "kestrowe: cannot create a file in %s: %s\n", folder_.c_str(),
                             e.what());
                return nullptr;
            }
        }
        AddSecond(time_);
    }
    std::fprintf(stderr, "kestrowe: no free name for a file in %s\n", folder_.c_str());
    return nullptr;
}

FILE* CPageSaver::OpenPageStream(kv::paths::NewFile& file) {
    // The stream gets a duplicate descriptor, so closing it leaves the file's own descriptor open
    // for the steps that follow the writing. Once fdopen succeeds the stream owns the duplicate;
    // only when it fails is the duplicate closed by hand.
    const int fd = ::fcntl(file.fd(), F_DUPFD_CLOEXEC, 0);
    FILE* stream = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!stream && fd >= 0) {
        ::close(fd);
    }
    return stream;
}

bool CPageSaver::PublishPageFile(kv::paths::NewFile& file) {
    try {
        // Starts from the time CreatePageFile settled on, not from a new reading of the clock. If
        // 240305070859-001.bmp exists, the next try is 240305070900-001.bmp. Only a taken name
        // leads to another try; an exception ends the loop at once.
        for (int attempt = 0; attempt < 3600; ++attempt) {
            file_name_ = FormatScanFileName(time_, name_page_, extension_);
            if (file.Publish(file_name_)) {
                return true;
            }
            AddSecond(time_);
        }
        std::fprintf(stderr, "kestrowe: no free name for %s\n", FullPath().c_str());
    } catch (const kv::winerror::FileError& e) {
        std::fprintf(stderr, "kestrowe: %s was not saved: %s\n", FullPath().c_str(), e.what());
    }
    return false;
}

void CPageSaver::RemoveAbandonedFiles() {
    if (folder_.empty()) {
        return;
    }
    kv::paths::NewFile::RemoveAbandoned(FolderPath(), IsScanFileName, std::chrono::seconds(60));
}

bool CPageSaver::OpenApplication() {
    if (!open_application_ || written_.empty()) {
        return true;
    }
    // The first file written stays first, and the others follow in sorted order without repeats
    // that differ only in ASCII case. Written as b, c, a, B, the files are opened as b, a, c.
    std::string first = written_.front();
    if (first.empty()) {
        return false;
    }
    std::vector<std::string> rest(written_.begin() + 1, written_.end());
    std::sort(rest.begin(), rest.end());
    std::vector<std::string> files{first};
    for (const std::string& path : rest) {
        bool seen = std::any_of(files.begin(), files.end(), [&](const std::string& f) {
            return kv::ascii_equal_nocase(f, path);
        });
        if (!seen) {
            files.push_back(path);
        }
    }
    // Cleared before the launch, so a second call finds nothing to open, even when the opener
    // failed to start.
    written_.clear();
    return LaunchOpener(files);
}

bool CPageSaver::LaunchOpener(const std::vector<std::string>& files) {
    return kv::ui::OpenFilesWithDesktop(files, wait_after_open_);
}

OutputStorage* CPageSaver::PageStorage(BufferedFileOutputStorage& file) {
    return &file;
}

bool CPageSaver::WritePage(const std::function<RstRoot*(RstRead*)>& create_writer,
                           const std::string& path) {
    int status = RST_OK;
    try {
        // The reader stays held here until a writer has taken it over.
        RstNodePtr pending(TakeReader());
        RstRoot* writer = create_writer(static_cast<RstRead*>(pending.get()));
        if (!writer) {
            status = RST_FAIL;
        } else {
            pending.release();
            status = rst_run_writer(writer);
        }
    } catch (const RstStatus& failure) {
        // Any status of 1 or more counts as success below. An exception that carries such a code
        // is therefore turned into RST_FAIL, so that it cannot pass for a written page.
        status = failure.code() < 1 ? failure.code() : RST_FAIL;
    }
    ReleaseReader();
    if (status < 1) {
        std::fprintf(stderr, "kestrowe: writing %s failed (status %d)\n", path.c_str(), status);
        return false;
    }
    return true;
}

bool CFilePerPageSaver::SavePage(HGLOBAL image, const TW_IMAGEINFO& info) {
    if (!LoadDib(image, info)) {
        return false;
    }
    std::unique_ptr<kv::paths::NewFile> file = CreatePageFile();
    FILE* stream = file ? OpenPageStream(*file) : nullptr;
    if (!stream) {
        if (file) {
            std::fprintf(stderr, "kestrowe: cannot write %s: %s\n", FullPath().c_str(),
                         std::strerror(errno));
        }
        ReleaseReader();
        return false;
    }
    // This is the provisional name, used for messages. Publishing may move on to a later second,
    // which is why the name recorded at the end is asked of the file itself.
    std::string path = FullPath();
    BufferedFileOutputStorage storage(stream);
    bool written = WritePage(
        [&](RstRead* reader) { return CreateWriter(reader, PageStorage(storage)); }, path);
    // The page counts only once its bytes are on disk, under its name.
    storage.close();
    // Buffered bytes may fail to reach the file as late as the close, so the failure flag is read
    // only after it.
    if (storage.io_failed()) {
        written = false;
    }
    // A page that failed to write is never published. Returning here also skips AdvancePage, so
    // the next page takes the same number and the numbering has no gap.
    if (!written || !PublishPageFile(*file)) {
        return false;
    }
    RecordWritten(file->path());
    AdvancePage();
    return true;
}
