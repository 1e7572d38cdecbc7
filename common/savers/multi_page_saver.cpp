#include "common/savers/multi_page_saver.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "imaging/core/bases.h"
#include "imaging/core/file_storage.h"
#include "imaging/core/node.h"
#include "imaging/core/status.h"

CMultiPageSaver::~CMultiPageSaver() {
    Finish();
}

bool CMultiPageSaver::StartDocument() {
    // The file is named after the first page only.
    file_ = CreatePageFile();
    FILE* stream = file_ ? OpenPageStream(*file_) : nullptr;
    if (!stream) {
        if (file_) {
            std::fprintf(stderr, "kestrowe: cannot write %s: %s\n", FullPath().c_str(),
                         std::strerror(errno));
        }
        file_.reset();
        return false;
    }
    path_ = FullPath();
    storage_.reset(new BufferedFileOutputStorage(stream));
    try {
        manager_ = CreateManager(PageStorage(*storage_));
    } catch (const RstStatus& status) {
        std::fprintf(stderr, "kestrowe: cannot start %s (status %d)\n", path_.c_str(),
                     status.code());
        manager_ = nullptr;
    }
    if (!manager_) {
        Finish();
        return false;
    }
    return true;
}

bool CMultiPageSaver::SavePage(HGLOBAL image, const TW_IMAGEINFO& info) {
    if (!LoadDib(image, info)) {
        return false;
    }
    if (!storage_ && !StartDocument()) {
        ReleaseReader();
        return false;
    }
    bool written =
        WritePage([&](RstRead* reader) { return CreatePageWriter(reader, manager_, info); }, path_);
    if (!written || !storage_->flush()) {
        // The pages before this one are kept when the document can still be
        // closed after them.
        Finish();
        return false;
    }
    if (!file_->StillInPlace()) {
        // The folder went away: the document can appear nowhere the user
        // looks, and goes nowhere else.
        std::fprintf(stderr, "kestrowe: the folder of %s is gone; the document is not saved\n",
                     path_.c_str());
        Finish();
        return false;
    }
    if (int bytes = storage_->size(); bytes > 0) {
        committed_bytes_ = bytes;
        committed_pages_ = manager_->pages_kept();
        PageCommitted(manager_);
    }
    AdvancePage();
    return true;
}

bool CMultiPageSaver::CutToCommittedPages() {
    if (committed_pages_ == 0 || !file_) {
        return false;
    }
    // Cutting first gives the disk back the bytes the ending may need.
    const int fd = file_->fd();
    return ::ftruncate(fd, committed_bytes_) == 0 && EndAtCommittedPage(fd);
}

bool CMultiPageSaver::Finish() {
    if (!storage_) {
        file_.reset();
        return true;
    }
    uint32_t kept = manager_ ? manager_->pages_kept() : 0;
    int status = RstWriteMultiPageManager::release(manager_);
    manager_ = nullptr;
    bool closed = storage_->flush();
    storage_->close();
    closed = closed && !storage_->io_failed();
    storage_.reset();
    bool ok = status > 0 && closed;
    bool keep = ok && kept > 0;
    if (!keep && file_->StillInPlace() && CutToCommittedPages()) {
        // The disk failed after the last complete page: the file keeps the
        // pages before it, and the failure is still reported.
        std::fprintf(stderr, "kestrowe: %s keeps its %u complete pages\n", path_.c_str(),
                     unsigned(committed_pages_));
        keep = true;
    }
    committed_bytes_ = 0;
    committed_pages_ = 0;
    if (keep && PublishPageFile(*file_)) {
        RecordWritten(file_->path());
    } else if (keep) {
        ok = false; // complete, but it could not appear in the folder
    } else if (!ok) {
        // A document with no page, one that cannot be closed at its last
        // complete page, or one the disk did not take whole, is no scan.
        std::fprintf(stderr, "kestrowe: %s could not be completed and was not saved\n",
                     path_.c_str());
    }
    file_.reset();
    path_.clear();
    return ok;
}

bool CMultiPageSaver::OpenApplication() {
    Finish();
    return CPageSaver::OpenApplication();
}
