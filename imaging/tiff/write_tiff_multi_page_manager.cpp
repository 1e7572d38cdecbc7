#include "imaging/tiff/write_tiff_multi_page_manager.h"

#include <new>

#include "imaging/core/data_io.h"
#include "imaging/core/status.h"
#include "imaging/tiff/tiff_tags.h"

RstWriteTIFFMultiPageManager::RstWriteTIFFMultiPageManager(OutputStorage* storage,
                                                           uint32_t page_limit, uint16_t byte_order,
                                                           bool header_pending)
    : RstWriteMultiPageManager(storage), header_pending_(header_pending), page_limit_(page_limit),
      byte_order_(byte_order), output_(storage) {}

RstWriteTIFFMultiPageManager* RstWriteTIFFMultiPageManager::create(OutputStorage* storage,
                                                                   uint32_t page_limit,
                                                                   uint16_t byte_order) {
    if (!storage || storage->fail()) {
        rst_report(RST_E_INVALID, "RstWriteTIFFMultiPageManager* RstWriteTIFFMultiPageManager()");
        return nullptr;
    }
    auto* manager =
        new (std::nothrow) RstWriteTIFFMultiPageManager(storage, page_limit, byte_order, true);
    if (!manager) {
        rst_report(RST_E_NOMEM, "RstWriteTIFFMultiPageManager* RstWriteTIFFMultiPageManager()");
    }
    return manager;
}

bool RstWriteTIFFMultiPageManager::write_at(uint32_t position, uint32_t value) {
    int back = output_->tell();
    if (back < 0 || position > uint32_t(INT32_MAX) ||
        output_->seek_from_begin(int(position)) != int(position)) {
        return false;
    }
    DataOutput out(output_, byte_order_ != rst_tiff::kByteOrderMM ? 1 : 0);
    bool written = out.write_values(&value, 4);
    return output_->seek_from_begin(back) == back && written;
}

bool RstWriteTIFFMultiPageManager::page_start() {
    if (pages_completed_ == 0) {
        // The first IFD's offset is the 8 in the file header.
        back_link_ = header_pending_ ? 4 : 0;
        return true;
    }
    int q = output_->tell();
    if (q < 0) {
        rst_report(RST_E_IO, "RstWriteTIFFMultiPageManager::page_start() - can't seek forward.");
        return false;
    }
    if (q & 1) {
        if (output_->skip(1) != 1) {
            rst_report(RST_E_IO,
                       "RstWriteTIFFMultiPageManager::page_start() - can't seek forward.");
            return false;
        }
        ++q;
    }
    back_link_ = 0;
    if (uint32_t(q) != linked_) {
        if (pending_field_ > uint32_t(INT32_MAX) ||
            output_->seek_from_begin(int(pending_field_)) != int(pending_field_)) {
            // Nothing was written: the chain still ends at the last page.
            rst_report(RST_E_IO,
                       "RstWriteTIFFMultiPageManager::page_start() - can't seek backward.");
            return false;
        }
        // From here the field may point at this page: should the page fail,
        // page_end() takes it out again.
        back_link_ = pending_field_;
        DataOutput out(output_, byte_order_ != rst_tiff::kByteOrderMM ? 1 : 0);
        uint32_t value = uint32_t(q);
        bool written = out.write_values(&value, 4);
        bool returned = output_->seek_from_begin(q) == q;
        if (!written || !returned) {
            rst_report(RST_E_IO,
                       "RstWriteTIFFMultiPageManager::page_start() - can't link the page.");
            return false;
        }
        linked_ = uint32_t(q);
    } else {
        back_link_ = pending_field_;
    }
    return true;
}

void RstWriteTIFFMultiPageManager::set_pending_link(uint32_t value, uint32_t position) {
    linked_ = value;
    pending_field_ = position;
}

void RstWriteTIFFMultiPageManager::page_end(bool completed) {
    ++pages_completed_;
    uint32_t back_link = back_link_;
    back_link_ = 0;
    if (completed) {
        count_kept_page();
        return;
    }
    if (back_link == 0) {
        return;
    }
    // Readers must not reach a page whose strips are missing or short: the
    // field that points at it ends the chain again, and the next page links
    // from there.
    if (!write_at(back_link, 0)) {
        // The chain may lead into the failed page: no reader can trust it.
        rst_record_status(RST_E_IO);
        record_failure(RST_E_IO);
    }
    pending_field_ = back_link;
    linked_ = 0;
}

void RstWriteTIFFMultiPageManager::terminate() {
    if (linked_ == 0) {
        return;
    }
    linked_ = 0;
    if (!write_at(pending_field_, 0)) {
        rst_record_status(RST_E_IO);
        record_failure(RST_E_IO);
    }
}
