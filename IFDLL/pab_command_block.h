// PabCommandBlock: the 64-byte record that StiCommand takes with code 6.
//
//   0   0              1  command: 0x50 exchange, 0x51 send
//   2   device status  3  status detail
//   4   length, big-endian: the request's on entry, the answer's on return
//   12  status class
//   40  buffer count, native order: 2 exchange, 1 send
//   44  request address, 8 bytes, unaligned
//   52  answer address, 8 bytes, unaligned (0 for send)
//   60  answer capacity, big-endian (0 for send)
// Everything else is 0. The addresses sit where the device's x86-64
// library reads them, so they are copied in, never stored through a
// pointer to a misaligned field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace yarnstok {

inline constexpr uint8_t PAB_COMMAND_EXCHANGE = 0x50;
inline constexpr uint8_t PAB_COMMAND_SEND = 0x51;

struct PabCommandBlock {
    uint8_t bytes[64] = {};

    void SetCommand(uint8_t command) { bytes[1] = command; }
    void SetLength(uint32_t length) { PutBE32(4, length); }
    void SetBufferCount(uint32_t count) { std::memcpy(bytes + 40, &count, 4); }
    void SetRequest(const void* request) { PutAddress(44, request); }
    void SetAnswer(const void* answer) { PutAddress(52, answer); }
    void SetCapacity(uint32_t capacity) { PutBE32(60, capacity); }

    uint8_t Status() const { return bytes[2]; }
    uint8_t Detail() const { return bytes[3]; }
    uint8_t Class() const { return bytes[12]; }
    uint32_t Length() const { return GetBE32(4); }

private:
    void PutBE32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
    }
    uint32_t GetBE32(size_t at) const {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = v << 8 | bytes[at + size_t(i)];
        return v;
    }
    void PutAddress(size_t at, const void* p) {
        const uint64_t address = uint64_t(reinterpret_cast<uintptr_t>(p));
        std::memcpy(bytes + at, &address, 8);
    }
};

static_assert(sizeof(PabCommandBlock) == 64, "the device library reads 64 bytes");

} // namespace yarnstok
