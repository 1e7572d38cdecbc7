// The Vmz saver: every page of a button event goes into one Vmz document
// named after the first page: MMR line art and 4:2:2 JPEG gray and colour
// pages, each with its 12.5 dpi thumbnail.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/savers/multi_page_saver.h"

class CVmzPageSaver : public CMultiPageSaver {
public:
    // `creator` goes into every page's producer text (the scanner's product
    // name).
    explicit CVmzPageSaver(CPushScanClock* clock = nullptr, std::string creator = "")
        : CMultiPageSaver("vmz", clock), creator_(std::move(creator)) {
        wait_after_open_ = false;
    }

protected:
    RstWriteMultiPageManager* CreateManager(OutputStorage* storage) override;
    RstRoot* CreatePageWriter(RstRead* reader, RstWriteMultiPageManager* manager,
                              const TW_IMAGEINFO& info) override;
    // Appends the descriptor block and index that the manager built for the
    // complete pages when a later page failed in the file.
    bool EndAtCommittedPage(int fd) override;

private:
    std::string creator_;
    std::vector<uint8_t> closing_;
};
