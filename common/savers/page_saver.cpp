#include "common/savers/page_saver.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "imaging/color/reverse_channel.h"
#include "imaging/color/transform_color_to.h"
#include "imaging/core/file_storage.h"
#include "imaging/core/read_raw.h"
#include "imaging/core/run_writer.h"
#include "imaging/core/status.h"
#include "platform/twain/global_memory.h"
#include "platform/ui/shell_open_files.h"

namespace {

// A TWAIN resolution as whole dots per inch; 0 when it is not a usable number.
int dpi_from_fix32(const TW_FIX32& value) {
    double dpi = value.Whole + value.Frac / 65536.0;
    if (!std::isfinite(dpi) || dpi < 1 || dpi > 100000) {
        return 0;
    }
    return int(dpi + 0.5);
}

// Unlocks the page's block on every path out of LoadDib.
class BlockLock {
public:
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

bool CPageSaver::LoadDib(HGLOBAL image, const TW_IMAGEINFO& info) {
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

FILE* CPageSaver::CreatePageFile() {
    time_ = clock_->Now();
    // Bounded: an hour of seconds is far more than any folder holds at once.
    for (int attempt = 0; attempt < 3600; ++attempt) {
        file_name_ = FormatScanFileName(time_, page_, extension_);
        std::string path = FullPath();
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            FILE* file = fdopen(fd, "wb");
            if (!file) {
                int saved = errno;
                close(fd);
                unlink(path.c_str());
                errno = saved;
            }
            return file;
        }
        if (errno != EEXIST) {
            return nullptr;
        }
        AddSecond(time_);
    }
    errno = EEXIST;
    return nullptr;
}

void CPageSaver::DiscardFile(const std::string& path) {
    if (!path.empty()) {
        unlink(path.c_str());
    }
}

bool CPageSaver::OpenApplication() {
    if (!open_application_ || written_.empty()) {
        return true;
    }
    std::string first = written_.front();
    if (first.empty()) {
        return false;
    }
    std::vector<std::string> rest(written_.begin() + 1, written_.end());
    std::sort(rest.begin(), rest.end());
    std::vector<std::string> files{first};
    for (const std::string& path : rest) {
        bool seen = std::any_of(files.begin(), files.end(), [&](const std::string& f) {
            return strcasecmp(f.c_str(), path.c_str()) == 0;
        });
        if (!seen) {
            files.push_back(path);
        }
    }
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
    FILE* file = CreatePageFile();
    if (!file) {
        std::fprintf(stderr, "kestrowe: cannot create %s: %s\n", FullPath().c_str(),
                     std::strerror(errno));
        ReleaseReader();
        return false;
    }
    std::string path = FullPath();
    BufferedFileOutputStorage storage(file);
    bool written = WritePage(
        [&](RstRead* reader) { return CreateWriter(reader, PageStorage(storage)); }, path);
    // The page counts only once its bytes are on disk.
    storage.close();
    if (storage.io_failed()) {
        written = false;
    }
    if (!written) {
        DiscardFile(path);
        return false;
    }
    RecordWritten(path);
    AdvancePage();
    return true;
}
