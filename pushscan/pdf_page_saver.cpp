#include "pushscan/pdf_page_saver.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "imaging/core/file_storage.h"
#include "imaging/core/status.h"
#include "imaging/pdf/pdf_info.h"
#include "imaging/pdf/write_pdf.h"
#include "pushscan/messages.h"

CPdfPageSaver::CPdfPageSaver(CPushScanClock* clock) : CPageSaver("pdf", clock) {
    wait_after_open_ = false;
}

CPdfPageSaver::~CPdfPageSaver() {
    Finish();
}

bool CPdfPageSaver::SavePage(HGLOBAL image, const TW_IMAGEINFO& info) {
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
        RstPDFInfo document;
        document.Creator = PushScanString(kStrProductName);
        try {
            manager_ = RstWritePDFManager::create(storage_.get(), &document, false);
        } catch (const RstStatus&) {
            manager_ = nullptr;
        }
        if (!manager_) {
            ReleaseReader();
            Finish();
            return false;
        }
    }
    bool written = false;
    RstWrite* writer = nullptr;
    try {
        RstRead* reader = TakeReader();
        RstNodePtr pending(reader);
        // Line art stays bilevel and uncompressed; gray and colour go as JPEG.
        const int kind = info.BitsPerPixel == 1 ? 0 : 4;
        RstWritePDFOption option(kind, XResolution(), true, 75, 3, 0);
        writer = RstWritePDF::create(reader, manager_, &option);
        if (writer) {
            pending.release();
            while (writer->write() != 0) {
            }
            written = writer->status() > 0;
            RstWrite* done = writer;
            writer = nullptr;
            done->end();
            // A page whose end failed is left out of the document.
            written = written && manager_->state() == RstWritePDFManager::STATE_PAGE_ENDED;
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
        // The pages written so far stay in a completed file where it can
        // still be completed.
        Finish();
        return false;
    }
    AdvancePage();
    return true;
}

bool CPdfPageSaver::Finish() {
    if (!storage_) {
        return true;
    }
    bool complete = false;
    if (manager_) {
        complete = manager_->close();
        RstWriteMultiPageManager::release(manager_);
        manager_ = nullptr;
    }
    bool flushed = storage_->flush();
    storage_->close();
    bool ok = complete && flushed && !storage_->io_failed();
    storage_.reset();
    if (ok) {
        RecordWritten(path_);
    } else {
        // A file without a page, or one the disk did not take whole, is no scan.
        DiscardFile(path_);
    }
    path_.clear();
    return ok;
}

bool CPdfPageSaver::OpenApplication() {
    Finish();
    return CPageSaver::OpenApplication();
}
