#include "common/savers/pdf_page_saver.h"

#include <unistd.h>

#include "imaging/pdf/pdf_info.h"
#include "imaging/pdf/write_pdf.h"

RstWriteMultiPageManager* CPdfPageSaver::CreateManager(OutputStorage* storage) {
    RstPDFInfo document;
    document.Creator = creator_;
    closing_ = RstPDFClosing{};
    RstWritePDFManager* manager = RstWritePDFManager::create(storage, &document, false);
    if (manager) {
        manager->set_closing_sink(&closing_);
    }
    return manager;
}

RstRoot* CPdfPageSaver::CreatePageWriter(RstRead* reader, RstWriteMultiPageManager* manager,
                                         const TW_IMAGEINFO& info) {
    // Line art stays bilevel and uncompressed; gray and colour go as JPEG.
    const int kind = info.BitsPerPixel == 1 ? 0 : 4;
    RstWritePDFOption option(kind, XResolution(), true, 75, 3, 0);
    return RstWritePDF::create(reader, static_cast<RstWritePDFManager*>(manager), &option);
}

bool CPdfPageSaver::EndAtCommittedPage(int fd) {
    // The closing names the offsets of a file that ends at the last complete
    // page: only such a file takes it.
    const off_t end = ::lseek(fd, 0, SEEK_END);
    const bool ok = !closing_.bytes.empty() && end == off_t(closing_.base) &&
                    ::pwrite(fd, closing_.bytes.data(), closing_.bytes.size(), end) ==
                        ssize_t(closing_.bytes.size());
    closing_ = RstPDFClosing{};
    return ok;
}
