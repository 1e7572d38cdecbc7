// A Vmz document: its pages, the list of its objects' offsets, and the
// descriptor block that describes every page, written LZH-compressed after
// the objects and followed by the index. The document writes its headers
// into the output ring; the caller moves the objects' data in between and
// hands the ring out whenever a call returns with bytes in it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/formats/lzh_encoder.h"
#include "imaging/formats/vmz_page.h"
#include "imaging/formats/vmz_thumb.h"

class VmzRing;
class VmzTagBuffer;

class VmzDoc {
public:
    static constexpr int kPiece = 1024;
    static constexpr size_t kMaxProducer = 255;

    VmzDoc() = default;
    virtual ~VmzDoc() = default;
    VmzDoc(const VmzDoc&) = delete;
    VmzDoc& operator=(const VmzDoc&) = delete;

    // Room for `max_pages` pages: 0, or -1 (nothing kept).
    int init(int max_pages);
    // A new document: writes its header into the ring. 0, or -1 when the
    // ring takes less.
    int start(VmzRing& ring, int kind, bool reverse, const std::string& producer, int options);
    // The next page, or null when all are used, a scale lies outside 8 to
    // 400 percent or the rotation is not 0, 90, 180 or 270.
    VmzPage* new_page(const VmzPageValues& values);
    // Appends the page's image object to the object list and writes its
    // header; its `size` data bytes follow. 0, or -1.
    int write_image_object(VmzRing& ring, VmzPage& page);
    // The same for the thumbnail object, after the thumbnail was measured.
    int write_thumb_object(VmzRing& ring, VmzPage& page);

    // The measuring pass: learns U, C and X of the descriptor block. 0 or -1.
    int measure();
    // The descriptor pass starts again from its first step.
    void reset_descriptors() { step_ = 0; }
    // Advances the descriptor pass until the ring holds bytes to hand out:
    // the ring's held count, 0 once the index is written, -1 on a failure.
    int descriptors(VmzRing& ring);

    LzhEncoder& encoder() { return encoder_; }
    VmzThumb& thumb() { return *thumb_; }
    int pages_used() const { return pages_used_; }
    int objects() const { return int(offsets_.size()); }
    int64_t descriptor_length() const { return u_; }
    int64_t block_length() const { return c_; }
    uint32_t block_check() const { return x_; }

private:
    // Piece k of the descriptor stream: 0 the opening records, 1..n the
    // pages (in file order), n + 1 the closing records.
    void build_piece(int k, VmzTagBuffer& out) const;
    void page_records(const VmzPage& page, VmzTagBuffer& out) const;
    int put(VmzRing& ring, const VmzTagBuffer& tags);
    int32_t index_length() const;

    LzhEncoder encoder_;
    std::unique_ptr<VmzThumb> thumb_;
    std::vector<VmzPage> pages_;
    std::vector<uint32_t> offsets_;
    int max_pages_ = 0;
    int pages_used_ = 0;
    int kind_ = 0;
    bool reverse_ = false;
    std::string producer_;
    int options_ = 0;
    int64_t u_ = 0;
    int64_t c_ = 0;
    uint32_t x_ = 0;
    // Descriptor pass.
    int step_ = 0;
    int next_piece_ = 0;
    int offset_at_ = 0;
    int piece_len_ = 0;
    int piece_at_ = 0;
    uint8_t piece_[kPiece] = {};
};
