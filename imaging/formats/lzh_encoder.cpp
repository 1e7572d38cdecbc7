#include "imaging/formats/lzh_encoder.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr int kHashBits = 14;
constexpr int kHashSize = 1 << kHashBits;
// Dictionary behind the current position, the input piece and the lookahead
// that lets every position see its longest match.
constexpr int kPiece = 4096;
constexpr int kWindow = LzhEncoder::kDictionary + 2 * kPiece + 4 * LzhEncoder::kMaxMatch;
// A match position needs this much lookahead behind it to be final before
// the end of the stream is known: a skipped match plus the next match.
constexpr int kLookahead = 2 * LzhEncoder::kMaxMatch + 1;
constexpr size_t kBlockBuffer = 16384;
constexpr size_t kMinBlockBuffer = 4096;
constexpr size_t kOutputPiece = 1024;
constexpr int kCBits = 9;
constexpr int kTBits = 5;
constexpr int kPBits = 4;

unsigned hash_at(const uint8_t* p) {
    return ((unsigned(p[0]) << 10) ^ (unsigned(p[1]) << 5) ^ p[2]) & (kHashSize - 1);
}

} // namespace

LzhEncoder::LzhEncoder() = default;
LzhEncoder::~LzhEncoder() = default;

int LzhEncoder::init() {
    text_.reset(new (std::nothrow) uint8_t[kWindow]());
    head_.reset(new (std::nothrow) int64_t[kHashSize]);
    prev_.reset(new (std::nothrow) int64_t[kDictionary]);
    // The block buffer shrinks when memory is short; a block then ends
    // sooner, which changes nothing a decoder relies on.
    for (size_t size = kBlockBuffer; size >= kMinBlockBuffer; size = size / 10 * 9) {
        buf_.reset(new (std::nothrow) uint8_t[size]());
        if (buf_) {
            buf_size_ = size;
            break;
        }
    }
    ready_ = text_ && head_ && prev_ && buf_;
    if (!ready_) {
        text_.reset();
        head_.reset();
        prev_.reset();
        buf_.reset();
        return -1;
    }
    return 0;
}

void LzhEncoder::start(Callback callback, void* user) {
    callback_ = callback;
    user_ = user;
    state_ = ready_ ? ENCODING : FAILED;
    text_base_ = 0;
    end_ = 0;
    pos_ = 0;
    primed_ = false;
    match_len_ = 0;
    match_pos_ = 0;
    if (ready_) {
        std::fill(head_.get(), head_.get() + kHashSize, int64_t(-1));
        std::fill(prev_.get(), prev_.get() + kDictionary, int64_t(-1));
    }
    out_pos_ = 0;
    flag_pos_ = 0;
    out_mask_ = 0;
    if (buf_) {
        buf_[0] = 0;
    }
    std::fill(std::begin(c_freq_), std::end(c_freq_), uint16_t(0));
    std::fill(std::begin(p_freq_), std::end(p_freq_), uint16_t(0));
    bit_buf_ = 0;
    bit_count_ = 0;
    pending_.clear();
    pending_at_ = 0;
    group_fill_ = 0;
    check_ = 0;
    count_ = 0;
}

int LzhEncoder::write(const void* data, int length) {
    if (state_ == FAILED || state_ == IDLE || length < 0) {
        return -1;
    }
    if (state_ != ENCODING) {
        return -1;
    }
    if (deliver(false)) {
        return state_ == FAILED ? -1 : 0;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    int taken = 0;
    while (taken < length) {
        const int n = std::min(length - taken, kPiece);
        append(bytes + taken, n);
        taken += n;
        encode(false);
        if (deliver(false)) {
            return state_ == FAILED ? -1 : taken;
        }
    }
    return taken;
}

int LzhEncoder::finish() {
    if (state_ == FAILED || state_ == IDLE) {
        return -1;
    }
    if (state_ == ENCODING) {
        encode(true);
        end_stream();
        state_ = INPUT_DONE;
    }
    if (deliver(true)) {
        return state_ == FAILED ? -1 : 1;
    }
    state_ = FINISHED;
    return 0;
}

// --- window and matches -----------------------------------------------------------

void LzhEncoder::append(const uint8_t* data, int n) {
    if (end_ - text_base_ + n > kWindow) {
        // Keep the dictionary behind the oldest position still to be coded.
        const int64_t keep = std::max(text_base_, pos_ - kDictionary - 1);
        const size_t kept = size_t(end_ - keep);
        std::memmove(text_.get(), text_.get() + (keep - text_base_), kept);
        text_base_ = keep;
    }
    std::memcpy(text_.get() + (end_ - text_base_), data, size_t(n));
    end_ += n;
}

void LzhEncoder::insert(int64_t p) {
    if (p + kThreshold > end_) {
        return;
    }
    const unsigned h = hash_at(text_.get() + (p - text_base_));
    prev_[p & (kDictionary - 1)] = head_[h];
    head_[h] = p;
}

int LzhEncoder::find_match(int64_t p, int64_t& match) const {
    const int cap = int(std::min<int64_t>(kMaxMatch, end_ - p));
    if (cap < kThreshold || p + kThreshold > end_) {
        return 0;
    }
    // Distances up to one less than the dictionary: the farthest byte a
    // 4096-byte ring still holds apart from the one being written.
    const int64_t lowest = std::max(text_base_, p - (kDictionary - 1));
    const uint8_t* here = text_.get() + (p - text_base_);
    int best = 0;
    for (int64_t c = prev_[p & (kDictionary - 1)]; c >= lowest; c = prev_[c & (kDictionary - 1)]) {
        const uint8_t* there = text_.get() + (c - text_base_);
        if (there[best] != here[best] || there[0] != here[0]) {
            continue;
        }
        int n = 0;
        while (n < cap && there[n] == here[n]) {
            ++n;
        }
        if (n > best) {
            best = n;
            match = c;
            if (n == cap) {
                break;
            }
        }
    }
    return best >= kThreshold ? best : 0;
}

void LzhEncoder::advance(bool find) {
    ++pos_;
    insert(pos_);
    if (find) {
        match_len_ = pos_ < end_ ? find_match(pos_, match_pos_) : 0;
    }
}

void LzhEncoder::encode(bool to_end) {
    if (!primed_) {
        if (end_ == 0 || (!to_end && end_ < kLookahead)) {
            return;
        }
        insert(0);
        match_len_ = find_match(0, match_pos_);
        primed_ = true;
    }
    // The lazy choice: the match of the position before is sent only when
    // it is long enough and this position's is not longer.
    while (to_end ? pos_ < end_ : end_ - pos_ >= kLookahead) {
        const int last_len = match_len_;
        const int64_t last_pos = match_pos_;
        advance(true);
        if (match_len_ > last_len || last_len < kThreshold) {
            output(text_[pos_ - 1 - text_base_], 0);
        } else {
            output(unsigned(last_len + (256 - kThreshold)),
                   unsigned((pos_ - last_pos - 2) & (kDictionary - 1)));
            for (int k = last_len - 1; k > 0; --k) {
                advance(k == 1);
            }
        }
    }
}

// --- blocks -----------------------------------------------------------------------

void LzhEncoder::output(unsigned c, unsigned p) {
    if ((out_mask_ >>= 1) == 0) {
        out_mask_ = 0x80;
        if (out_pos_ >= buf_size_ - 24) {
            send_block();
            out_pos_ = 0;
        }
        flag_pos_ = out_pos_++;
        buf_[flag_pos_] = 0;
    }
    buf_[out_pos_++] = uint8_t(c);
    ++c_freq_[c];
    if (c >= 256) {
        buf_[flag_pos_] |= uint8_t(out_mask_);
        buf_[out_pos_++] = uint8_t(p >> 8);
        buf_[out_pos_++] = uint8_t(p);
        unsigned bits = 0;
        while (p) {
            p >>= 1;
            ++bits;
        }
        ++p_freq_[bits];
    }
}

void LzhEncoder::send_block() {
    int root = make_tree(kNC, c_freq_, c_len_, c_code_);
    const unsigned size = c_freq_[root];
    put_bits(16, size);
    if (root >= kNC) {
        count_t_freq();
        root = make_tree(kNT, t_freq_, pt_len_, pt_code_);
        if (root >= kNT) {
            write_pt_len(kNT, kTBits, 3);
        } else {
            put_bits(kTBits, 0);
            put_bits(kTBits, unsigned(root));
        }
        write_c_len();
    } else {
        put_bits(kTBits, 0);
        put_bits(kTBits, 0);
        put_bits(kCBits, 0);
        put_bits(kCBits, unsigned(root));
    }
    root = make_tree(kNP, p_freq_, pt_len_, pt_code_);
    if (root >= kNP) {
        write_pt_len(kNP, kPBits, -1);
    } else {
        put_bits(kPBits, 0);
        put_bits(kPBits, unsigned(root));
    }
    size_t at = 0;
    unsigned flags = 0;
    for (unsigned i = 0; i < size; ++i) {
        if (i % 8 == 0) {
            flags = buf_[at++];
        } else {
            flags <<= 1;
        }
        if (flags & 0x80) {
            const unsigned c = buf_[at++] + 256u;
            put_bits(c_len_[c], c_code_[c]);
            unsigned p = unsigned(buf_[at++]) << 8;
            p += buf_[at++];
            encode_p(p);
        } else {
            const unsigned c = buf_[at++];
            put_bits(c_len_[c], c_code_[c]);
        }
    }
    std::fill(std::begin(c_freq_), std::end(c_freq_), uint16_t(0));
    std::fill(std::begin(p_freq_), std::end(p_freq_), uint16_t(0));
}

void LzhEncoder::count_t_freq() {
    std::fill(std::begin(t_freq_), std::end(t_freq_), uint16_t(0));
    int n = kNC;
    while (n > 0 && c_len_[n - 1] == 0) {
        --n;
    }
    int i = 0;
    while (i < n) {
        const int k = c_len_[i++];
        if (k == 0) {
            int count = 1;
            while (i < n && c_len_[i] == 0) {
                ++i;
                ++count;
            }
            if (count <= 2) {
                t_freq_[0] = uint16_t(t_freq_[0] + count);
            } else if (count <= 18) {
                ++t_freq_[1];
            } else if (count == 19) {
                ++t_freq_[0];
                ++t_freq_[1];
            } else {
                ++t_freq_[2];
            }
        } else {
            ++t_freq_[k + 2];
        }
    }
}

void LzhEncoder::write_pt_len(int n, int nbit, int special) {
    while (n > 0 && pt_len_[n - 1] == 0) {
        --n;
    }
    put_bits(nbit, unsigned(n));
    int i = 0;
    while (i < n) {
        const int k = pt_len_[i++];
        if (k <= 6) {
            put_bits(3, unsigned(k));
        } else {
            put_bits(k - 3, (1u << (k - 3)) - 2);
        }
        if (i == special) {
            while (i < 6 && pt_len_[i] == 0) {
                ++i;
            }
            put_bits(2, unsigned(i - 3) & 3);
        }
    }
}

void LzhEncoder::write_c_len() {
    int n = kNC;
    while (n > 0 && c_len_[n - 1] == 0) {
        --n;
    }
    put_bits(kCBits, unsigned(n));
    int i = 0;
    while (i < n) {
        const int k = c_len_[i++];
        if (k == 0) {
            int count = 1;
            while (i < n && c_len_[i] == 0) {
                ++i;
                ++count;
            }
            if (count <= 2) {
                for (int j = 0; j < count; ++j) {
                    put_bits(pt_len_[0], pt_code_[0]);
                }
            } else if (count <= 18) {
                put_bits(pt_len_[1], pt_code_[1]);
                put_bits(4, unsigned(count - 3));
            } else if (count == 19) {
                put_bits(pt_len_[0], pt_code_[0]);
                put_bits(pt_len_[1], pt_code_[1]);
                put_bits(4, 15);
            } else {
                put_bits(pt_len_[2], pt_code_[2]);
                put_bits(kCBits, unsigned(count - 20));
            }
        } else {
            put_bits(pt_len_[k + 2], pt_code_[k + 2]);
        }
    }
}

void LzhEncoder::encode_p(unsigned p) {
    unsigned c = 0;
    for (unsigned q = p; q; q >>= 1) {
        ++c;
    }
    put_bits(pt_len_[c], pt_code_[c]);
    if (c > 1) {
        put_bits(int(c - 1), p & (0xFFFFu >> (17 - c)));
    }
}

// Huffman lengths limited to 16 bits, codes in increasing length and, within
// a length, increasing symbol order. Returns the root: a symbol when fewer
// than two occur (its length 0), else an inner node (freq[root] the total).
int LzhEncoder::make_tree(int n, uint16_t freq[], uint8_t len[], uint16_t code[]) {
    int heap[kNC + 1];
    int heap_size = 0;
    heap[1] = 0;
    for (int i = 0; i < n; ++i) {
        len[i] = 0;
        if (freq[i]) {
            heap[++heap_size] = i;
        }
    }
    if (heap_size < 2) {
        code[heap[1]] = 0;
        return heap[1];
    }
    auto down_heap = [&](int i) {
        const int k = heap[i];
        int j;
        while ((j = 2 * i) <= heap_size) {
            if (j < heap_size && freq[heap[j]] > freq[heap[j + 1]]) {
                ++j;
            }
            if (freq[k] <= freq[heap[j]]) {
                break;
            }
            heap[i] = heap[j];
            i = j;
        }
        heap[i] = k;
    };
    for (int i = heap_size / 2; i >= 1; --i) {
        down_heap(i);
    }
    // Symbols in the order they leave the heap: least frequent first.
    uint16_t order[kNC];
    int sorted = 0;
    int avail = n;
    int k = 0;
    do {
        const int i = heap[1];
        if (i < n) {
            order[sorted++] = uint16_t(i);
        }
        heap[1] = heap[heap_size--];
        down_heap(1);
        const int j = heap[1];
        if (j < n) {
            order[sorted++] = uint16_t(j);
        }
        k = avail++;
        freq[k] = uint16_t(freq[i] + freq[j]);
        heap[1] = k;
        down_heap(1);
        left_[k] = uint16_t(i);
        right_[k] = uint16_t(j);
    } while (heap_size > 1);

    // Lengths: count the leaves per depth (deeper than 16 counted at 16),
    // then move leaves down until the code space is exactly full.
    unsigned len_count[17] = {};
    struct Walk {
        int node;
        int depth;
    };
    Walk stack[2 * kNC];
    int top = 0;
    stack[top++] = {k, 0};
    while (top > 0) {
        const Walk w = stack[--top];
        if (w.node < n) {
            ++len_count[std::min(w.depth, 16)];
        } else {
            stack[top++] = {right_[w.node], w.depth + 1};
            stack[top++] = {left_[w.node], w.depth + 1};
        }
    }
    unsigned cum = 0;
    for (int i = 16; i > 0; --i) {
        cum += len_count[i] << (16 - i);
    }
    while (cum != (1u << 16)) {
        --len_count[16];
        for (int i = 15; i > 0; --i) {
            if (len_count[i] != 0) {
                --len_count[i];
                len_count[i + 1] += 2;
                break;
            }
        }
        --cum;
    }
    int at = 0;
    for (int i = 16; i > 0; --i) {
        for (unsigned c = len_count[i]; c > 0; --c) {
            len[order[at++]] = uint8_t(i);
        }
    }
    uint16_t next[18] = {};
    for (int i = 1; i <= 16; ++i) {
        next[i + 1] = uint16_t((next[i] + len_count[i]) << 1);
    }
    for (int i = 0; i < n; ++i) {
        code[i] = len[i] ? next[len[i]]++ : 0;
    }
    return k;
}

// --- bits and bytes ----------------------------------------------------------------

void LzhEncoder::put_bits(int n, unsigned x) {
    if (n <= 0) {
        return;
    }
    bit_buf_ = (bit_buf_ << n) | (x & ((1u << n) - 1));
    bit_count_ += n;
    while (bit_count_ >= 8) {
        bit_count_ -= 8;
        put_byte(uint8_t(bit_buf_ >> bit_count_));
    }
    bit_buf_ &= (1u << bit_count_) - 1;
}

void LzhEncoder::put_byte(uint8_t b) {
    ++count_;
    group_[group_fill_++] = b;
    if (group_fill_ == 4) {
        check_ ^= uint32_t(group_[0]) | uint32_t(group_[1]) << 8 | uint32_t(group_[2]) << 16 |
                  uint32_t(group_[3]) << 24;
        group_fill_ = 0;
    }
    if (callback_) {
        pending_.push_back(b);
    }
}

void LzhEncoder::end_stream() {
    send_block();
    // Zero bits up to the next byte boundary.
    put_bits(7, 0);
    bit_count_ = 0;
    bit_buf_ = 0;
}

bool LzhEncoder::deliver(bool final) {
    if (!callback_) {
        return false;
    }
    const size_t left = pending_.size() - pending_at_;
    // A full piece goes out once the next byte exists; the last one at the end.
    if (left == 0 || (!final && left <= kOutputPiece)) {
        if (pending_at_ > 0 && left < kOutputPiece) {
            pending_.erase(pending_.begin(), pending_.begin() + long(pending_at_));
            pending_at_ = 0;
        }
        return false;
    }
    const int n = int(std::min(left, kOutputPiece));
    if (callback_(user_, pending_.data() + pending_at_, n) != n) {
        state_ = FAILED;
        return true;
    }
    pending_at_ += size_t(n);
    return true;
}
