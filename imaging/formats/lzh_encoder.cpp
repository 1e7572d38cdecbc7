#include "imaging/formats/lzh_encoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace {

// The window's size; every position in it fits the 16-bit hash chains. When
// input no longer fits, the window slides down by whole dictionaries, so
// that a position keeps its slot in `prev_`.
constexpr int kWindowSize = 1 << 15;
// Hashing reads one byte past the three it hashes.
constexpr int kWindowSlack = 1;
constexpr int kPiece = 4096;
// A match position needs this much lookahead behind it to be final before
// the end of the stream is known: a skipped match plus the next match.
constexpr int kLookahead = 2 * LzhEncoder::kMaxMatch + 1;
constexpr int kHashBits = 14;
constexpr int kHashSize = 1 << kHashBits;
constexpr int kSlotMask = LzhEncoder::kDictionary - 1;

// The search policy, as deflate's middle levels have it: chains are walked
// only so far, a quarter as far after a good match, a match this long ends
// the search, and after a long match the next position is not tried.
constexpr int kMaxChain = 128;
constexpr int kGoodMatch = 8;
constexpr int kNiceMatch = LzhEncoder::kMaxMatch;
constexpr int kMaxLazy = 16;

constexpr size_t kBlockBuffer = 16384;
constexpr size_t kMinBlockBuffer = 4096;
constexpr size_t kOutputPiece = 1024;
constexpr int kCBits = 9;
constexpr int kTBits = 5;
constexpr int kPBits = 4;

// At most the bytes one block of `symbol_bytes` codes to: 16 bits for each
// byte of the block buffer at most, plus the trees.
size_t block_output_bound(size_t symbol_bytes) {
    return 2 * symbol_bytes + 2048;
}

// Reads four bytes (the window has room past its end) and hashes three.
unsigned hash_at(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::little) {
        v &= 0xFFFFFFu;
    } else {
        v = (v >> 24) | (v >> 8 & 0xFF00u) | (v << 8 & 0xFF0000u);
    }
    return (v * 2654435761u) >> (32 - kHashBits);
}

uint16_t load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// How many of the first `cap` bytes of a and b agree, eight at a time.
int common_length(const uint8_t* a, const uint8_t* b, int cap) {
    int n = 0;
    while (n + 8 <= cap) {
        uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y) {
            if constexpr (std::endian::native == std::endian::little) {
                return n + std::countr_zero(x ^ y) / 8;
            } else {
                return n + std::countl_zero(x ^ y) / 8;
            }
        }
        n += 8;
    }
    while (n < cap && a[n] == b[n]) {
        ++n;
    }
    return n;
}

// The longest match at `at` longer than `longer_than` (at least 2), of at
// most 256 bytes and never past the input, within the dictionary; 0 when
// none is longer. Walks at most `chain` earlier positions of the same hash,
// from `first`, each a step down the chains `prev`.
[[gnu::always_inline]] inline int find_match(const uint8_t* window, const uint16_t* prev, int fill,
                                             int at, int first, int longer_than, int chain,
                                             int& match) {
    const int cap = std::min(LzhEncoder::kMaxMatch, fill - at);
    if (cap <= longer_than) {
        return 0;
    }
    const uint8_t* here = window + at;
    // Distances up to one less than the dictionary: the farthest byte a
    // 4096-byte ring still holds apart from the one being written.
    const int lowest = std::max(at - (LzhEncoder::kDictionary - 1), 1);
    const int nice = std::min(kNiceMatch, cap);
    const uint16_t start = load16(here);
    int best = longer_than;
    uint16_t end = load16(here + best - 1);
    for (int c = first; c >= lowest; c = prev[c & kSlotMask]) {
        const uint8_t* there = window + c;
        if (load16(there + best - 1) == end && load16(there) == start) {
            const int n = common_length(here, there, cap);
            if (n > best) {
                best = n;
                match = c;
                if (n >= nice) {
                    break;
                }
                end = load16(here + best - 1);
            }
        }
        if (--chain == 0) {
            break;
        }
    }
    return best > longer_than ? best : 0;
}

// Bits collect in 64 and leave in groups of four bytes, most significant
// first; the check word takes each group read least significant byte first.
struct BitSink {
    uint64_t bits;
    int count;
    uint8_t* out;
    uint32_t check;

    void put(int n, unsigned x) {
        bits = bits << n | x;
        count += n;
        if (count >= 32) {
            count -= 32;
            const auto w = uint32_t(bits >> count);
            if constexpr (std::endian::native == std::endian::little) {
                const uint32_t group = __builtin_bswap32(w);
                std::memcpy(out, &group, 4);
                check ^= group;
            } else {
                out[0] = uint8_t(w >> 24);
                out[1] = uint8_t(w >> 16);
                out[2] = uint8_t(w >> 8);
                out[3] = uint8_t(w);
                check ^= w >> 24 | (w >> 8 & 0xFF00u) | (w << 8 & 0xFF0000u) | w << 24;
            }
            out += 4;
        }
    }
};

} // namespace

LzhEncoder::LzhEncoder() = default;
LzhEncoder::~LzhEncoder() = default;

int LzhEncoder::init() {
    window_.reset(new (std::nothrow) uint8_t[kWindowSize + kWindowSlack]());
    head_.reset(new (std::nothrow) uint16_t[kHashSize]());
    prev_.reset(new (std::nothrow) uint16_t[kDictionary]());
    // The block buffer shrinks when memory is short; a block then ends
    // sooner, which changes nothing a decoder relies on.
    buf_size_ = 0;
    for (size_t size = kBlockBuffer; size >= kMinBlockBuffer; size = size / 10 * 9) {
        buf_.reset(new (std::nothrow) uint8_t[size]());
        if (buf_) {
            buf_size_ = size;
            break;
        }
    }
    pending_capacity_ = kOutputPiece + block_output_bound(buf_size_);
    pending_.reset(new (std::nothrow) uint8_t[pending_capacity_]());
    ready_ = window_ && head_ && prev_ && buf_ && pending_;
    if (!ready_) {
        window_.reset();
        head_.reset();
        prev_.reset();
        buf_.reset();
        pending_.reset();
        pending_capacity_ = 0;
        return -1;
    }
    return 0;
}

void LzhEncoder::start(Callback callback, void* user) {
    callback_ = callback;
    user_ = user;
    state_ = ready_ ? ENCODING : FAILED;
    fill_ = 1;
    at_ = 1;
    primed_ = false;
    match_len_ = 0;
    match_at_ = 0;
    if (ready_) {
        std::fill(head_.get(), head_.get() + kHashSize, uint16_t(0));
        std::fill(prev_.get(), prev_.get() + kDictionary, uint16_t(0));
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
    pending_size_ = 0;
    pending_at_ = 0;
    check_ = 0;
    count_ = 0;
}

int LzhEncoder::write(const void* data, int length) {
    if (state_ != ENCODING || length < 0) {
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
        if (state_ == FAILED) {
            return -1;
        }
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
        // Output left over from the last write goes out first, so that at
        // most one piece of it waits while the rest is coded.
        if (deliver(false)) {
            return state_ == FAILED ? -1 : 1;
        }
        encode(true);
        end_stream();
        if (state_ == FAILED) {
            return -1;
        }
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
    if (fill_ + n > kWindowSize) {
        slide();
    }
    std::memcpy(window_.get() + fill_, data, size_t(n));
    fill_ += n;
}

void LzhEncoder::slide() {
    // Whole dictionaries, keeping every index a coming search can reach
    // (down to at_ - kDictionary + 2) at 2 or more: an index that falls to
    // 0 or below is out of reach, and becomes the end of its chain.
    const int shift = (at_ - kDictionary) / kDictionary * kDictionary;
    std::memmove(window_.get(), window_.get() + shift, size_t(fill_ - shift));
    fill_ -= shift;
    at_ -= shift;
    match_at_ = std::max(match_at_ - shift, 0);
    const auto down = [](uint16_t* v, int n, unsigned by) {
        for (int i = 0; i < n; ++i) {
            const unsigned x = v[i];
            v[i] = uint16_t(x > by ? x - by : 0);
        }
    };
    down(head_.get(), kHashSize, unsigned(shift));
    down(prev_.get(), kDictionary, unsigned(shift));
}

// Returns the newest earlier index of the same hash, where the search at
// `at` starts; 0 when there is none or too few bytes are left to hash.
inline int LzhEncoder::insert(int at) {
    if (at + kThreshold > fill_) {
        return 0;
    }
    const unsigned h = hash_at(window_.get() + at);
    const uint16_t older = head_[h];
    prev_[at & kSlotMask] = older;
    head_[h] = uint16_t(at);
    return older;
}

void LzhEncoder::encode(bool to_end) {
    if (!primed_) {
        if (fill_ <= 1 || (!to_end && fill_ - 1 < kLookahead)) {
            return;
        }
        match_len_ = 0; // nothing lies before the first byte
        insert(1);
        primed_ = true;
    }
    // The loop keeps the window, the chains and the block buffer's cursor in
    // locals: a byte stored into the block buffer may alias any member, so
    // members would be read again after every symbol.
    const uint8_t* const window = window_.get();
    uint16_t* const head = head_.get();
    uint16_t* const prev = prev_.get();
    uint8_t* const buf = buf_.get();
    const int fill = fill_;
    const size_t block_end = buf_size_ - 24;
    size_t pos = out_pos_;
    size_t flag = flag_pos_;
    unsigned mask = out_mask_;
    const auto insert_at = [&](int at) -> int {
        if (at + kThreshold > fill) {
            return 0;
        }
        const unsigned h = hash_at(window + at);
        const uint16_t older = head[h];
        prev[at & kSlotMask] = older;
        head[h] = uint16_t(at);
        return older;
    };
    // One symbol into the block buffer: eight flag bits ahead of every
    // eight symbols, a set bit marking a match (code, then two position
    // bytes).
    const auto next_symbol = [&]() {
        if ((mask >>= 1) == 0) {
            mask = 0x80;
            if (pos >= block_end) {
                out_pos_ = pos;
                send_block();
                pos = 0;
            }
            flag = pos++;
            buf[flag] = 0;
        }
    };
    const auto literal = [&](unsigned c) {
        next_symbol();
        buf[pos++] = uint8_t(c);
        ++c_freq_[c];
    };
    const auto match = [&](unsigned c, unsigned p) {
        next_symbol();
        buf[pos] = uint8_t(c);
        buf[pos + 1] = uint8_t(p >> 8);
        buf[pos + 2] = uint8_t(p);
        pos += 3;
        buf[flag] |= uint8_t(mask);
        ++c_freq_[c];
        ++p_freq_[std::bit_width(p)];
    };
    const int stop = to_end ? fill : fill - kLookahead + 1;
    // Most positions of data that does not repeat have no earlier position
    // of their hash within the dictionary: no search is due there.
    const auto in_reach = [](int c, int i) { return c >= std::max(i - (kDictionary - 1), 1); };
    int at = at_;
    int match_len = match_len_;
    int match_at = match_at_;
    // The lazy choice: the match of the position before is sent only when
    // it is long enough and this position's is not longer.
    while (at < stop) {
        const int last_len = match_len;
        const int last_at = match_at;
        ++at;
        int first = insert_at(at);
        int len = 0;
        if (last_len < kMaxLazy && in_reach(first, at)) {
            const int chain = last_len >= kGoodMatch ? kMaxChain / 4 : kMaxChain;
            len = find_match(window, prev, fill, at, first, std::max(last_len, kThreshold - 1),
                             chain, match_at);
        }
        if (len > 0 || last_len < kThreshold) {
            literal(window[at - 1]);
            match_len = len;
        } else {
            match(unsigned(last_len + (256 - kThreshold)),
                  unsigned((at - last_at - 2) & kSlotMask));
            const int next = at + last_len - 1;
            while (at < next) {
                first = insert_at(++at);
            }
            match_len = in_reach(first, at) ? find_match(window, prev, fill, at, first,
                                                         kThreshold - 1, kMaxChain, match_at)
                                            : 0;
        }
    }
    at_ = at;
    match_len_ = match_len;
    match_at_ = match_at;
    out_pos_ = pos;
    flag_pos_ = flag;
    out_mask_ = mask;
}

// --- blocks -----------------------------------------------------------------------

void LzhEncoder::send_block() {
    if (state_ == FAILED || !reserve_output(block_output_bound(out_pos_))) {
        state_ = FAILED;
        std::fill(std::begin(c_freq_), std::end(c_freq_), uint16_t(0));
        std::fill(std::begin(p_freq_), std::end(p_freq_), uint16_t(0));
        return;
    }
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
    // The symbols go out through a local sink: a byte stored into the output
    // may alias any member, which would be read again after every symbol.
    uint8_t* const out_start = pending_.get() + pending_size_;
    BitSink sink{bit_buf_, bit_count_, out_start, check_};
    const uint8_t* const buf = buf_.get();
    size_t at = 0;
    unsigned flags = 0;
    for (unsigned i = 0; i < size; ++i) {
        if (i % 8 == 0) {
            flags = buf[at++];
        } else {
            flags <<= 1;
        }
        if (flags & 0x80) {
            const unsigned c = buf[at] + 256u;
            sink.put(c_len_[c], c_code_[c]);
            const unsigned p = unsigned(buf[at + 1]) << 8 | buf[at + 2];
            at += 3;
            // The position's bit length, then all its bits below the top one.
            const int b = std::bit_width(p);
            if (b > 1) {
                sink.put(pt_len_[b] + b - 1,
                         unsigned(pt_code_[b]) << (b - 1) | (p & ((1u << (b - 1)) - 1)));
            } else {
                sink.put(pt_len_[b], pt_code_[b]);
            }
        } else {
            const unsigned c = buf[at++];
            sink.put(c_len_[c], c_code_[c]);
        }
    }
    bit_buf_ = sink.bits;
    bit_count_ = sink.count;
    check_ = sink.check;
    pending_size_ += size_t(sink.out - out_start);
    count_ += sink.out - out_start;
    std::fill(std::begin(c_freq_), std::end(c_freq_), uint16_t(0));
    std::fill(std::begin(p_freq_), std::end(p_freq_), uint16_t(0));
    if (!callback_) {
        pending_size_ = 0; // counted and checked: nothing to hand out
    }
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

// The stream only ends on a partial group (end_stream).
inline void LzhEncoder::put_bits(int n, unsigned x) {
    uint8_t* const at = pending_.get() + pending_size_;
    BitSink sink{bit_buf_, bit_count_, at, check_};
    sink.put(n, x);
    bit_buf_ = sink.bits;
    bit_count_ = sink.count;
    check_ = sink.check;
    pending_size_ += size_t(sink.out - at);
    count_ += sink.out - at;
}

// Room for `more` bytes behind what is still to be handed out.
bool LzhEncoder::reserve_output(size_t more) {
    if (pending_at_ > 0) {
        std::memmove(pending_.get(), pending_.get() + pending_at_, pending_size_ - pending_at_);
        pending_size_ -= pending_at_;
        pending_at_ = 0;
    }
    if (pending_size_ + more <= pending_capacity_) {
        return true;
    }
    // Only a small block buffer lets two blocks come from one input piece.
    const size_t capacity = pending_size_ + more;
    std::unique_ptr<uint8_t[]> bigger(new (std::nothrow) uint8_t[capacity]);
    if (!bigger) {
        return false;
    }
    std::memcpy(bigger.get(), pending_.get(), pending_size_);
    pending_ = std::move(bigger);
    pending_capacity_ = capacity;
    return true;
}

void LzhEncoder::end_stream() {
    send_block();
    if (state_ == FAILED) {
        return;
    }
    // Zero bits up to the next byte boundary; the whole bytes left are the
    // last, incomplete group, which the check word leaves out.
    put_bits(7, 0);
    while (bit_count_ >= 8) {
        bit_count_ -= 8;
        pending_[pending_size_++] = uint8_t(bit_buf_ >> bit_count_);
        ++count_;
    }
    bit_count_ = 0;
    bit_buf_ = 0;
    if (!callback_) {
        pending_size_ = 0;
    }
}

bool LzhEncoder::deliver(bool final) {
    if (!callback_ || state_ == FAILED) {
        return false;
    }
    const size_t left = pending_size_ - pending_at_;
    // A full piece goes out once the next byte exists; the last one at the end.
    if (left == 0 || (!final && left <= kOutputPiece)) {
        return false;
    }
    const int n = int(std::min(left, kOutputPiece));
    if (callback_(user_, pending_.get() + pending_at_, n) != n) {
        state_ = FAILED;
        return true;
    }
    pending_at_ += size_t(n);
    return true;
}
