// The TIFF saver: every page of a button event goes into one uncompressed,
// little-endian multi-page TIFF file named after the first page.
#pragma once

#include "common/savers/multi_page_saver.h"

class CTiffPageSaver : public CMultiPageSaver {
public:
    explicit CTiffPageSaver(CPushScanClock* clock = nullptr) : CMultiPageSaver("tif", clock) {}

protected:
    RstWriteMultiPageManager* CreateManager(OutputStorage* storage) override;
    RstRoot* CreatePageWriter(RstRead* reader, RstWriteMultiPageManager* manager,
                              const TW_IMAGEINFO& info) override;
};
