// The PDF saver: every page of a button event goes into one PDF file named
// after the first page: JPEG pages for gray and colour scans, uncompressed
// bilevel pages for line art, each with a thumbnail where the library makes
// them.
#pragma once

#include <string>
#include <utility>

#include "common/savers/multi_page_saver.h"
#include "imaging/pdf/write_pdf_manager.h"

class CPdfPageSaver : public CMultiPageSaver {
public:
    // `creator` follows the library's name in the document's Creator entry
    // (the scanner's product name).
    explicit CPdfPageSaver(CPushScanClock* clock = nullptr, std::string creator = "")
        : CMultiPageSaver("pdf", clock), creator_(std::move(creator)) {
        wait_after_open_ = false;
    }

protected:
    RstWriteMultiPageManager* CreateManager(OutputStorage* storage) override;
    RstRoot* CreatePageWriter(RstRead* reader, RstWriteMultiPageManager* manager,
                              const TW_IMAGEINFO& info) override;
    // Appends the document objects, cross-reference table and trailer that
    // the manager made for the complete pages when a later page failed in
    // the file.
    bool EndAtCommittedPage(int fd) override;

private:
    std::string creator_;
    RstPDFClosing closing_;
};
