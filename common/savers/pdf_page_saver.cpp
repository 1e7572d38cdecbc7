#include "common/savers/pdf_page_saver.h"

#include "imaging/pdf/pdf_info.h"
#include "imaging/pdf/write_pdf.h"

RstWriteMultiPageManager* CPdfPageSaver::CreateManager(OutputStorage* storage) {
    RstPDFInfo document;
    document.Creator = creator_;
    return RstWritePDFManager::create(storage, &document, false);
}

RstRoot* CPdfPageSaver::CreatePageWriter(RstRead* reader, RstWriteMultiPageManager* manager,
                                         const TW_IMAGEINFO& info) {
    // Line art stays bilevel and uncompressed; gray and colour go as JPEG.
    const int kind = info.BitsPerPixel == 1 ? 0 : 4;
    RstWritePDFOption option(kind, XResolution(), true, 75, 3, 0);
    return RstWritePDF::create(reader, static_cast<RstWritePDFManager*>(manager), &option);
}
