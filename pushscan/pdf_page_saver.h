// The PDF saver: every page of a button event goes into one PDF file named
// after the first page: JPEG pages for gray and colour scans, uncompressed
// bilevel pages for line art, each with a thumbnail where the library makes
// them.
#pragma once

#include <memory>
#include <string>

#include "pushscan/page_saver.h"

class BufferedFileOutputStorage;
class RstWritePDFManager;

class CPdfPageSaver : public CPageSaver {
public:
    explicit CPdfPageSaver(CPushScanClock* clock = nullptr);
    ~CPdfPageSaver() override;

    bool SavePage(HGLOBAL image, const TW_IMAGEINFO& info) override;
    // Completes the file before it is opened.
    bool OpenApplication() override;

    // Ends the document and closes the file. A document that ends at its last
    // complete page is kept with those pages; one that cannot be ended (a
    // full disk) or has no page is removed. True when nothing failed.
    bool Finish();

private:
    std::string path_;
    std::unique_ptr<BufferedFileOutputStorage> storage_;
    RstWritePDFManager* manager_ = nullptr;
};
