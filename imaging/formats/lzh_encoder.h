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
#include <vector>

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
    void encode(bool to_end);
    void insert(int64_t p);
    int find_match(int64_t p, int64_t& match) const;
    void advance(bool find);
    // Block building and sending.
    void output(unsigned c, unsigned p);
    void send_block();
    void count_t_freq();
    void write_pt_len(int n, int nbit, int special);
    void write_c_len();
    void encode_p(unsigned p);
    int make_tree(int n, uint16_t freq[], uint8_t len[], uint16_t code[]);
    void put_bits(int n, unsigned x);
    void put_byte(uint8_t b);
    void end_stream();
    // Hands out one piece of output when one is due; true when it did.
    bool deliver(bool final);

    Callback callback_ = nullptr;
    void* user_ = nullptr;
    int state_ = IDLE;
    bool ready_ = false;

    std::unique_ptr<uint8_t[]> text_;
    int64_t text_base_ = 0; // stream position of text_[0]
    int64_t end_ = 0;       // stream position after the last byte taken
    int64_t pos_ = 0;       // position whose match is `match_len_` at `match_pos_`
    bool primed_ = false;
    int match_len_ = 0;
    int64_t match_pos_ = 0;
    std::unique_ptr<int64_t[]> head_;
    std::unique_ptr<int64_t[]> prev_;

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

    uint32_t bit_buf_ = 0;
    int bit_count_ = 0;

    std::vector<uint8_t> pending_; // produced, not yet handed out
    size_t pending_at_ = 0;
    uint8_t group_[4] = {};
    int group_fill_ = 0;
    uint32_t check_ = 0;
    int64_t count_ = 0;
};
