// Decorators that reverse the bit order of every byte (bit i becomes bit
// 7 - i), for data stored least significant bit first. Positions and counts
// are those of the raw bytes.
#pragma once

#include <cstdint>

#include "imaging/core/stream_decorator.h"

// The 256 reversed bytes.
const uint8_t* rst_bit_reverse_table();

class BitReverseInput : public StreamDecorator<InputStorage> {
public:
    explicit BitReverseInput(InputStorage* link) : StreamDecorator<InputStorage>(link) {}
    int get() override;
    int read(void* buf, int n) override;
};

class BitReverseOutput : public StreamDecorator<OutputStorage> {
public:
    explicit BitReverseOutput(OutputStorage* link) : StreamDecorator<OutputStorage>(link) {}
    int put(int c) override;
    // Stops at the first byte the decorated storage refuses.
    int write(const void* buf, int n) override;
};
