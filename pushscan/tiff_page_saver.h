// The TIFF saver: every page of a button event goes into one uncompressed,
// little-endian multi-page TIFF file named after the first page.
#pragma once

#include <memory>

#include "pushscan/page_saver.h"

class BufferedFileOutputStorage;
class RstWriteTIFFMultiPageManager;

class CTiffPageSaver : public CPageSaver {
public:
    explicit CTiffPageSaver(CPushScanClock* clock = nullptr);
    ~CTiffPageSaver() override;

    bool SavePage(HGLOBAL image, const TW_IMAGEINFO& info) override;
    // Completes the file before it is opened.
    bool OpenApplication() override;

    // Ends the page chain and closes the file; the file counts as written only
    // when every byte reached the disk. True when nothing failed.
    bool Finish();

private:
    bool pages_written_ = false;
    std::string path_;
    std::unique_ptr<BufferedFileOutputStorage> storage_;
    RstWriteTIFFMultiPageManager* manager_ = nullptr;
};
