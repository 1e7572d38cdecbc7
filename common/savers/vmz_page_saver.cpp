/*
 * Supplies the Vmz manager, its page writers and the step that closes a document early. The
 * manager is given closing_ as its sink, and EndAtCommittedPage appends those bytes to the file.
 */
#include "common/savers/vmz_page_saver.h"

#include <unistd.h>

#include "imaging/formats/write_vmz_manager.h"
#include "imaging/formats/write_vmz_src.h"

RstWriteMultiPageManager* CVmzPageSaver::CreateManager(OutputStorage* storage) {
    closing_.clear();
    // Temporary data stays in memory; the folder is only named.
    RstWriteVMZManager* manager = RstWriteVMZManager::create(storage, RstVMZNames(creator_, "."));
    if (manager) {
        manager->set_closing_sink(&closing_);
    }
    return manager;
}

RstRoot* CVmzPageSaver::CreatePageWriter(RstRead* reader, RstWriteMultiPageManager* manager,
                                         const TW_IMAGEINFO&) {
    RstWriteVMZSRCParam p;
    p.x_resolution = float(XResolution());
    p.y_resolution = float(YResolution());
    return rst_write_vmz_src_create(reader, static_cast<RstWriteVMZManager*>(manager), p);
}

bool CVmzPageSaver::EndAtCommittedPage(int fd) {
    if (closing_.empty()) {
        return false;
    }
    const off_t end = ::lseek(fd, 0, SEEK_END);
    const bool ok =
        end > 0 && ::pwrite(fd, closing_.data(), closing_.size(), end) == ssize_t(closing_.size());
    // Cleared whether or not the write succeeded, so a repeated call returns false instead of
    // appending the same bytes twice.
    closing_.clear();
    return ok;
}
