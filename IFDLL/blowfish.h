// Blowfish (64-bit blocks, 16 rounds) in electronic code book mode over
// caller buffers. One object is keyed for one use; it allocates nothing, so
// it can live on the stack of the call that needs it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace yarnstok {

class CBlowfish {
public:
    // How an 8-byte block splits into the cipher's two 32-bit halves.
    enum ByteOrder : int {
        kLittleEndian = 0, // the encoding exports: byte 0 is each half's least significant
        kBigEndian = 1,    // the published algorithm and its test vectors; the backup file
    };

    explicit CBlowfish(int byte_order) : byte_order_(byte_order) {}

    // The published key expansion. Bytes past the 72nd have no effect. A key
    // length below 1 is refused (false) and leaves the object unkeyed.
    bool SetKey(const uint8_t* key, int key_length);

    void EncipherBlock(uint32_t& left, uint32_t& right) const;
    void DecipherBlock(uint32_t& left, uint32_t& right) const;

    // Enciphers length bytes; the last partial block is completed with zero
    // bytes. destination must hold PaddedLength(length) bytes and may equal
    // source. Returns the padded length.
    size_t Encode(uint8_t* destination, const uint8_t* source, size_t length) const;
    // Deciphers every started block whole (source and destination hold
    // PaddedLength(length) bytes); nothing is removed.
    void Decode(uint8_t* destination, const uint8_t* source, size_t length) const;

    static size_t PaddedLength(size_t length) { return (length + 7) / 8 * 8; }

    static const uint32_t kInitialP[18];
    static const uint32_t kInitialS[1024];

private:
    uint32_t F(uint32_t x) const {
        return ((s_[x >> 24] + s_[256 + ((x >> 16) & 0xFF)]) ^ s_[512 + ((x >> 8) & 0xFF)]) +
               s_[768 + (x & 0xFF)];
    }
    template <bool kBig, bool kEncipher>
    void Blocks(uint8_t* destination, const uint8_t* source, size_t length) const;

    int byte_order_;
    uint32_t p_[18];
    uint32_t s_[1024];
};

} // namespace yarnstok
