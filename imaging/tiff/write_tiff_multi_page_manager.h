// What the page writers of one TIFF file share: whether the file header is
// still to be written, the byte order, the pages completed, and where the
// previous page's next-IFD field lies, so that each page joins the chain.
#pragma once

#include <cstdint>

#include "imaging/core/bases.h"
#include "imaging/core/storage.h"

class RstWriteTIFFMultiPageManager : public RstWriteMultiPageManager {
public:
    // A new manager owned by the caller, or null after -2 for a missing or
    // failed storage. Page limit 0: no limit, 1: a single-page file.
    static RstWriteTIFFMultiPageManager* create(OutputStorage* storage, uint32_t page_limit,
                                                uint16_t byte_order);
    ~RstWriteTIFFMultiPageManager() override = default;

    // Before a page writes its IFD: pads to an even position and links the
    // page from the previous page's next-IFD field.
    bool page_start();
    // After the IFD was written: its next-IFD value (0) and field position.
    void set_pending_link(uint32_t value, uint32_t position);
    // When a page writer goes away. A page that did not complete is taken
    // out of the chain again (never throws).
    void page_end(bool completed);
    // Ends the chain when a page was linked but its IFD never written.
    // Never throws; a failure is left as the last status (-11).
    void terminate();

    bool file_header_pending() const { return header_pending_; }
    uint32_t pages_completed() const { return pages_completed_; }
    uint32_t page_limit() const { return page_limit_; }
    uint16_t byte_order() const { return byte_order_; }
    uint32_t pending_field() const { return pending_field_; }
    uint32_t linked_position() const { return linked_; }
    OutputStorage* output() const { return output_; }

protected:
    RstWriteTIFFMultiPageManager(OutputStorage* storage, uint32_t page_limit, uint16_t byte_order,
                                 bool header_pending);
    void finish() override { terminate(); }

private:
    bool write_at(uint32_t position, uint32_t value);

    bool header_pending_;
    uint32_t pages_completed_ = 0;
    uint32_t page_limit_;
    uint32_t pending_field_ = 0;
    uint16_t byte_order_;
    uint32_t linked_ = 0;
    // The field that points at the page being written: the file header's
    // first-IFD offset for the first page, else the previous next-IFD field.
    uint32_t back_link_ = 0;
    OutputStorage* output_;
};

// Chains the IFDs of the stripes of one MRC layer; writes no file header.
class RstWriteTIFFChildMultiPageManager : public RstWriteTIFFMultiPageManager {
public:
    RstWriteTIFFChildMultiPageManager(OutputStorage* storage, uint32_t stripes, uint16_t byte_order)
        : RstWriteTIFFMultiPageManager(storage, stripes, byte_order, false) {}
};
