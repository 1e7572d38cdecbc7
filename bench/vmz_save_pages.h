// Pages held in memory saved as one Vmz document the way the push-scan
// program's saver saves a scan: one manager, one page source a page, each
// written to its end, and the manager released to complete the document.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/core/node.h"
#include "imaging/core/read_raw.h"
#include "imaging/core/storage.h"
#include "imaging/formats/write_vmz_manager.h"
#include "imaging/formats/write_vmz_src.h"

namespace kv::bench {

// Every page has the header `page` and rows of `line_bytes`; true when the
// document is complete.
inline bool save_vmz_pages(OutputStorage* storage, const std::vector<std::vector<uint8_t>>& pages,
                           const RstHeader& page, int line_bytes, float dpi) {
    RstWriteVMZManager* manager = RstWriteVMZManager::create(storage, RstVMZNames("M5570 QD", "."));
    if (!manager) {
        return false;
    }
    RstWriteVMZSRCParam p;
    p.x_resolution = p.y_resolution = dpi;
    bool saved = true;
    for (size_t i = 0; i < pages.size() && saved; ++i) {
        // Nodes are ended, not deleted: ending a writer ends the chains
        // below it, which deleting it would leave behind, page after page.
        RstNodePtr raw(
            RstReadRawFromByteArray::create(pages[i].data(), page, line_bytes, false, false));
        RstWriteVMZSRC* source = raw ? rst_write_vmz_src_create(raw.get(), manager, p) : nullptr;
        if (!source) {
            saved = false;
            break;
        }
        raw.release();
        RstNodePtr writer(source);
        while (source->write() != 0) {
        }
        saved = source->status() == 1;
    }
    return RstWriteMultiPageManager::release(manager) == 1 && saved;
}

} // namespace kv::bench
