#include "common/savers/tiff_page_saver.h"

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
