// The LZH coding of the LHA method -lh4-: LZSS over a 4096-byte dictionary
// with static Huffman blocks (literal/length tree sent through a code-length
// tree, distance-bit tree). The Vmz writer codes its descriptors and page
// thumbnails with it, running each input twice: once only counting the
// output, once delivering it.
//
// The encoder streams: input goes through the dictionary window, output
// through 1024-byte pieces handed to a callback. Whenever a piece has been
// handed out, `write` and `finish` return, so that the caller can act on it
// and call again with the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class LzhEncoder {
public:
    // Takes `count` bytes; anything else than `count` is a failure.
    using Callback = int (*)(void* user, const uint8_t* bytes, int count);

    LzhEncoder();
    ~LzhEncoder();
    LzhEncoder(const LzhEncoder&) = delete;
    LzhEncoder& operator=(const LzhEncoder&) = delete;

    // Allocates the working storage: 0, or -1 when it cannot be had.
    int init();
    // A new stream; without a callback the output is only counted.
    void start(Callback callback, void* user);
    // Takes bytes of the stream. Returns how many of `length` were taken:
    // fewer when a piece of output was handed out on the way (call again
    // with the rest), 0 when a piece left over from the last call was
    // handed out first; -1 after a failure.
    int write(const void* data, int length);
    // Codes the rest and the end of the stream: 1 each time a piece was
    // handed out (call again), 0 once the stream is complete, -1 after a
    // failure.
    int finish();

    // Bytes delivered or counted since start.
    int64_t output_count() const { return count_; }
    // Exclusive or of every complete 4-byte group of the output, each read
    // least significant byte first.
    uint32_t check_word() const { return check_; }

    static constexpr int kDictionary = 4096;
    static constexpr int kMaxMatch = 256;
    static constexpr int kThreshold = 3;
    static constexpr int kNC = 255 + kMaxMatch + 2 - kThreshold; // 510
    static constexpr int kNP = 13;
    static constexpr int kNT = 19;

private:
    enum State { IDLE = 0, ENCODING = 1, INPUT_DONE = 6, FINISHED = 8, FAILED = 9 };

    // Window and match finder.
    void append(const uint8_t* data, int n);
    void slide();
    void encode(bool to_end);
    int insert(int at);
    // Block building and sending.
    void send_block();
    void count_t_freq();
    void write_pt_len(int n, int nbit, int special);
    void write_c_len();
    int make_tree(int n, uint16_t freq[], uint8_t len[], uint16_t code[]);
    void put_bits(int n, unsigned x);
    bool reserve_output(size_t more);
    void end_stream();
    // Hands out one piece of output when one is due; true when it did.
    bool deliver(bool final);

    Callback callback_ = nullptr;
    void* user_ = nullptr;
    int state_ = IDLE;
    bool ready_ = false;

    // The window holds the dictionary behind the position being coded and
    // the input ahead of it; index 0 is never a position, so that 0 can mark
    // an empty hash chain.
    std::unique_ptr<uint8_t[]> window_;
    int fill_ = 0; // window index after the last byte taken
    int at_ = 0;   // index whose match is `match_len_` at `match_at_`
    bool primed_ = false;
    int match_len_ = 0;
    int match_at_ = 0;
    std::unique_ptr<uint16_t[]> head_; // newest index per hash of three bytes
    std::unique_ptr<uint16_t[]> prev_; // next older index with the same hash

    std::unique_ptr<uint8_t[]> buf_;
    size_t buf_size_ = 0;
    size_t out_pos_ = 0;
    size_t flag_pos_ = 0;
    unsigned out_mask_ = 0;
    uint16_t c_freq_[2 * kNC - 1] = {};
    uint16_t p_freq_[2 * kNP - 1] = {};
    uint16_t t_freq_[2 * kNT - 1] = {};
    uint8_t c_len_[kNC] = {};
    uint16_t c_code_[kNC] = {};
    uint8_t pt_len_[kNT] = {};
    uint16_t pt_code_[kNT] = {};
    uint16_t left_[2 * kNC - 1] = {};
    uint16_t right_[2 * kNC - 1] = {};

    uint64_t bit_buf_ = 0;
    int bit_count_ = 0;

    // Produced output: [pending_at_, pending_size_) is not yet handed out.
    std::unique_ptr<uint8_t[]> pending_;
    size_t pending_capacity_ = 0;
    size_t pending_size_ = 0;
    size_t pending_at_ = 0;
    uint32_t check_ = 0;
    int64_t count_ = 0;
};
