// The TIFF saver: every page of a button event goes into one uncompressed,
// little-endian multi-page TIFF file named after the first page.
#pragma once

#include <cstdint>

#include "common/savers/multi_page_saver.h"

class CTiffPageSaver : public CMultiPageSaver {
public:
    explicit CTiffPageSaver(CPushScanClock* clock = nullptr) : CMultiPageSaver("tif", clock) {}

protected:
    RstWriteMultiPageManager* CreateManager(OutputStorage* storage) override;
    RstRoot* CreatePageWriter(RstRead* reader, RstWriteMultiPageManager* manager,
                              const TW_IMAGEINFO& info) override;
    // The chain of directories ends at the last committed page: its
    // next-IFD field goes back to 0.
    void PageCommitted(RstWriteMultiPageManager* manager) override;
    bool EndAtCommittedPage(int fd) override;

private:
    uint32_t committed_next_ifd_ = 0;
};
