/*
 * Collects the pages of one button event into a single TIFF file. The first SavePage creates the
 * file and the multi-page manager, and later calls append to them while storage_ is set. Finish
 * ends the chain and either records the file or discards it; it runs after a failed write, before
 * the application opens, and on destruction.
 */
#include "pushscan/tiff_page_saver.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "imaging/core/file_storage.h"
#include "imaging/core/status.h"
#include "imaging/tiff/write_tiff.h"

CTiffPageSaver::CTiffPageSaver(CPushScanClock* clock) : CPageSaver("tif", clock) {}

CTiffPageSaver::~CTiffPageSaver() {
    Finish();
}

bool CTiffPageSaver::SavePage(HGLOBAL image, const TW_IMAGEINFO& info) {
    if (!LoadDib(image, info)) {
        return false;
    }
    if (!storage_) {
        // The file is named after the first page only.
        FILE* file = CreatePageFile();
        if (!file) {
            std::fprintf(stderr, "kestrowe: cannot create %s: %s\n", FullPath().c_str(),
                         std::strerror(errno));
            ReleaseReader();
            return false;
        }
        path_ = FullPath();
        storage_.reset(new BufferedFileOutputStorage(file));
        pages_written_ = false;
        try {
            // 0x4949 is the TIFF byte-order mark "II", little-endian.
            manager_ = RstWriteTIFFMultiPageManager::create(storage_.get(), 0, 0x4949);
        } catch (const RstStatus&) {
            manager_ = nullptr;
        }
        if (!manager_) {
            ReleaseReader();
            // No page has been written yet, so Finish discards the empty file.
            Finish();
            return false;
        }
    }
    bool written = false;
    RstWrite* writer = nullptr;
    try {
        RstRead* reader = TakeReader();
        // Holds the reader until a writer exists, so a null result or an exception from the
        // creation does not leak it.
        RstNodePtr pending(reader);
        RstWriteTIFFOption option(uint32_t(XResolution()), uint32_t(YResolution()), 0,
                                  uint32_t(XResolution()));
        writer = rst_write_tiff_create(reader, manager_, &option);
        if (writer) {
            pending.release();
            while (writer->write() != 0) {
            }
            written = writer->status() > 0;
            RstWrite* done = writer;
            // Cleared before end(), so that if end() throws, the handler does not call it a second
            // time.
            writer = nullptr;
            done->end();
        }
    } catch (const RstStatus& status) {
        std::fprintf(stderr, "kestrowe: writing %s failed (status %d)\n", path_.c_str(),
                     status.code());
        if (writer) {
            writer->end();
        }
        written = false;
    }
    ReleaseReader();
    if (!written) {
        // The pages written so far stay in a completed file.
        Finish();
        return false;
    }
    pages_written_ = true;
    AdvancePage();
    return true;
}

bool CTiffPageSaver::Finish() {
    if (!storage_) {
        return true;
    }
    RstWriteMultiPageManager::release(manager_);
    manager_ = nullptr;
    bool ok = storage_->flush();
    storage_->close();
    // Asked after close(), so an error that appears only while closing also counts.
    ok = ok && !storage_->io_failed();
    storage_.reset();
    // Without a page the file is discarded, yet the result is still true if the disk reported no
    // error.
    if (ok && pages_written_) {
        RecordWritten(path_);
    } else {
        // A file with no page, or one the disk did not take whole, is no scan.
        DiscardFile(path_);
    }
    path_.clear();
    return ok;
}

bool CTiffPageSaver::OpenApplication() {
    Finish();
    return CPageSaver::OpenApplication();
}
