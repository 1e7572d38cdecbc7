/*
 * Supplies the TIFF manager, the writer for each page and the step that ends a document early.
 * PageCommitted remembers where the latest page's link field lies, and EndAtCommittedPage writes
 * zeros there.
 */
#include "common/savers/tiff_page_saver.h"

#include <unistd.h>

#include "imaging/tiff/write_tiff.h"

RstWriteMultiPageManager* CTiffPageSaver::CreateManager(OutputStorage* storage) {
    // All pages in one file, little-endian ("II").
    return RstWriteTIFFMultiPageManager::create(storage, 0, 0x4949);
}

RstRoot* CTiffPageSaver::CreatePageWriter(RstRead* reader, RstWriteMultiPageManager* manager,
                                          const TW_IMAGEINFO&) {
    // Uncompressed, one inch of rows per strip.
    RstWriteTIFFOption option(uint32_t(XResolution()), uint32_t(YResolution()), 0,
                              uint32_t(XResolution()));
    return rst_write_tiff_create(reader, static_cast<RstWriteTIFFMultiPageManager*>(manager),
                                 &option);
}

void CTiffPageSaver::PageCommitted(RstWriteMultiPageManager* manager) {
    committed_next_ifd_ = static_cast<RstWriteTIFFMultiPageManager*>(manager)->pending_field();
}

bool CTiffPageSaver::EndAtCommittedPage(int fd) {
    const uint8_t zero[4] = {0, 0, 0, 0};
    // Position 0 is the initial value, meaning no page was committed, and gives false. A short
    // write also counts as failure.
    return committed_next_ifd_ > 0 &&
           ::pwrite(fd, zero, sizeof zero, off_t(committed_next_ifd_)) == off_t(sizeof zero);
}
