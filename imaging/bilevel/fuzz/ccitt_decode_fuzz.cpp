// Fuzz target of the MH, MR and MMR decoders. The input's first four bytes
// choose the coder, its option flags and the page size; the rest is the strip.
// Every delivered line must stay within line_bytes and hold ascending,
// separate runs within the width.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/bilevel/decode_ccitt_bw_to_rle.h"
#include "imaging/core/color_type.h"
#include "imaging/core/create.h"
#include "imaging/core/status.h"
#include "tests/support/fuzz/quiet_status.h"

namespace {

class Strip : public RstRead {
public:
    Strip(const RstHeader& h, const uint8_t* data, size_t size, int chunk)
        : h_(h), data_(data), size_(size), chunk_(chunk) {}
    void header(RstHeader& h) const override { h = h_; }
    int read(uint8_t* line) override {
        size_t n = std::min(size_ - at_, size_t(chunk_));
        if (n > 0) {
            std::memcpy(line, data_ + at_, n);
        }
        at_ += n;
        return int(n);
    }
    void reset() override { at_ = 0; }
    int line_bytes() const override { return chunk_; }

private:
    RstHeader h_;
    const uint8_t* data_;
    size_t size_;
    int chunk_;
    size_t at_ = 0;
};

void check_line(const uint8_t* line, int n, int limit, int width) {
    if (n > limit || n % 8 != 0) {
        std::abort();
    }
    const auto* runs = reinterpret_cast<const RstRun*>(line);
    int count = n / 8;
    if (count < 1 || runs[count - 1].first != RST_RUN_END) {
        std::abort();
    }
    int32_t previous = -2;
    for (int i = 0; i < count - 1; ++i) {
        if (runs[i].first <= previous + 1 || runs[i].last < runs[i].first ||
            runs[i].last >= width) {
            std::abort();
        }
        previous = runs[i].last;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Failures return to the decoder instead of unwinding, so that every
    // path after a report runs too.
    kv::fuzz::quiet_status();
    if (size < 4) {
        return 0;
    }
    int kind = data[0] % 3;
    int flags = data[0] / 3;
    int width = 1 + ((data[1] | data[2] << 8) & 0x1FFF);
    int height = 1 + data[3];
    int chunk = 1 + (flags >> 4 & 7) * 97;
    static const int kForms[] = {RST_ENCODE_MH, RST_ENCODE_MR, RST_ENCODE_MMR};
    RstHeader h(width, height, 1, 1, rst_color_type_gray_reverse(), kForms[kind]);
    RstNodePtr holder(new Strip(h, data + 4, size - 4, chunk));
    RstRoot* strip = rst_create_end(holder);
    if (!strip) {
        return 0;
    }
    int end_code = flags & 1, align = flags >> 1 & 1, eol = flags >> 2 & 1;
    RstMHOption mh(end_code, 0, eol, 0, align);
    RstMROption mr(end_code, 0, 0, align, 0);
    RstMMROption mmr(end_code, 0, align);
    RstRoot* node = kind == 0   ? static_cast<RstRoot*>(RstDecodeMH::create(strip, &mh))
                    : kind == 1 ? static_cast<RstRoot*>(RstDecodeMR::create(strip, &mr))
                                : static_cast<RstRoot*>(RstDecodeMMR::create(strip, &mmr));
    if (!node) {
        strip->end();
        return 0;
    }
    auto* reader = dynamic_cast<RstRead*>(node);
    int limit = reader->line_bytes();
    std::vector<uint8_t> line(static_cast<size_t>(limit));
    for (int y = 0; y < height + 1; ++y) {
        int n = reader->read(line.data());
        if (n <= 0) {
            break;
        }
        check_line(line.data(), n, limit, width);
    }
    node->end();
    return 0;
}
