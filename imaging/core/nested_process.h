// Nodes that cut their input into consecutive parts (the strips or tiles of
// a TIFF file): so many lines, or so many code bytes. The user calls
// next_part before each part and reads the part as a node of its own.
#pragma once

#include <cstdint>
#include <cstring>

#include "imaging/core/node.h"

// Hands out the bytes of a coded input one at a time, refilling its block
// with one read of the input when it runs out.
class RstCodeBuffer {
public:
    explicit RstCodeBuffer(RstRead* input);
    virtual ~RstCodeBuffer();
    RstCodeBuffer(const RstCodeBuffer&) = delete;
    RstCodeBuffer& operator=(const RstCodeBuffer&) = delete;

    bool valid() const { return data_ != nullptr; }
    // The next byte, or -1 once the input's code has ended.
    int take() {
        if (position_ >= filled_) {
            filled_ = input_->read(data_);
            position_ = 0;
            if (filled_ <= 0) {
                filled_ = 0;
                return -1;
            }
        }
        return data_[position_++];
    }
    // Up to n bytes into dst; fewer only when the code ends first.
    int take(uint8_t* dst, int n) {
        int done = 0;
        while (done < n) {
            if (position_ >= filled_) {
                filled_ = input_->read(data_);
                position_ = 0;
                if (filled_ <= 0) {
                    filled_ = 0;
                    break;
                }
            }
            int k = filled_ - position_ < n - done ? filled_ - position_ : n - done;
            std::memcpy(dst + done, data_ + position_, size_t(k));
            position_ += k;
            done += k;
        }
        return done;
    }
    // The bytes at hand (read when none are): their number, 0 once the
    // code has ended; consume() takes n of them.
    int peek(const uint8_t** bytes) {
        if (position_ >= filled_) {
            filled_ = input_->read(data_);
            position_ = 0;
            if (filled_ <= 0) {
                filled_ = 0;
                return 0;
            }
        }
        *bytes = data_ + position_;
        return filled_ - position_;
    }
    void consume(int n) { position_ += n; }
    void clear() { filled_ = position_ = 0; }

private:
    RstRead* input_;
    uint8_t* data_;
    int filled_ = 0;
    int position_ = 0;
};

class RstNestedProcess : public RstProcess {
public:
    explicit RstNestedProcess(RstRoot* input) : RstProcess(input) {}

    void header(RstHeader& header) const override { input()->header(header); }
    int line_bytes() const override { return input_reader()->line_bytes(); }
    using RstRoot::end;
    // With exactly two users, the first ending it (the tile writer) ends the
    // second (the writer of the current part) first.
    void end(RstRoot* other) override;
    // Prepares the next part of `size` lines or bytes; false when none.
    virtual bool next_part(int size) {
        (void)size;
        return false;
    }
    void mark_ended() { ended_ = true; }
    bool ended() const { return ended_; }

private:
    bool ended_ = false;
};

class RstNestedProcessRaw : public RstNestedProcess {
public:
    static RstNestedProcessRaw* create(RstRoot* input, int lines_per_part);

    void header(RstHeader& header) const override;
    bool next_part(int lines) override;
    int read(uint8_t* line) override;
    uint32_t skip(uint32_t n) override;
    // Back to the first line of the current part.
    void reset() override;

private:
    RstNestedProcessRaw(RstRoot* input, int lines_per_part);

    int part_lines_;
    int part_lines_left_ = 0;
    int lines_left_;
};

class RstNestedProcessCode : public RstNestedProcess {
public:
    static RstNestedProcessCode* create(RstRoot* input, int bytes_per_part);

    bool initiate() override;
    bool next_part(int bytes) override;
    int read(uint8_t* line) override;
    uint32_t skip(uint32_t) override { return 0; }
    void reset() override;

private:
    RstNestedProcessCode(RstRoot* input, int bytes_per_part)
        : RstNestedProcess(input), part_bytes_(bytes_per_part), part_bytes_left_(bytes_per_part),
          code_(dynamic_cast<RstRead*>(input)) {}

    int part_bytes_;
    int part_bytes_left_;
    RstCodeBuffer code_;
};
