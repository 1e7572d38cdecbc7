/*
 * Computes MD2 digests of data given in pieces. update gathers input in a 16-byte buffer and
 * passes each full one to block, which advances the checksum and then mixes the 48-byte state, so
 * used_ stays below 16 between calls. digest finishes on a copy, so more data may follow on the
 * original.
 */
#include "platform/crypto/md2.h"

#include <cstring>

namespace kv::crypto {

namespace {

// The permutation of 0..255 built from the digits of pi (RFC 1319, 3.2).
constexpr uint8_t kPi[256] = {
    41,  46,  67,  201, 162, 216, 124, 1,   61,  54,  84,  161, 236, 240, 6,   19,  98,  167, 5,
    243, 192, 199, 115, 140, 152, 147, 43,  217, 188, 76,  130, 202, 30,  155, 87,  60,  253, 212,
    224, 22,  103, 66,  111, 24,  138, 23,  229, 18,  190, 78,  196, 214, 218, 158, 222, 73,  160,
    251, 245, 142, 187, 47,  238, 122, 169, 104, 121, 145, 21,  178, 7,   63,  148, 194, 16,  137,
    11,  34,  95,  33,  128, 127, 93,  154, 90,  144, 50,  39,  53,  62,  204, 231, 191, 247, 151,
    3,   255, 25,  48,  179, 72,  165, 181, 209, 215, 94,  146, 42,  172, 86,  170, 198, 79,  184,
    56,  210, 150, 164, 125, 182, 118, 252, 107, 226, 156, 116, 4,   241, 69,  157, 112, 89,  100,
    113, 135, 32,  134, 91,  207, 101, 230, 45,  168, 2,   27,  96,  37,  173, 174, 176, 185, 246,
    28,  70,  97,  105, 52,  64,  126, 15,  85,  71,  163, 35,  221, 81,  175, 58,  195, 92,  249,
    206, 186, 197, 234, 38,  44,  83,  13,  110, 133, 40,  132, 9,   211, 223, 205, 244, 65,  129,
    77,  82,  106, 220, 55,  200, 108, 193, 171, 250, 36,  225, 123, 8,   12,  189, 177, 74,  120,
    136, 149, 139, 227, 99,  232, 109, 233, 203, 213, 254, 59,  0,   29,  57,  242, 239, 183, 14,
    102, 88,  208, 228, 166, 119, 114, 248, 235, 117, 75,  10,  49,  68,  80,  180, 143, 237, 31,
    26,  219, 153, 141, 51,  159, 17,  131, 20,
};

} // namespace

void Md2::block(const uint8_t* input) {
    // Checksum (3.2), then the 18 rounds over the 48-byte state (3.4).
    uint8_t l = checksum_[15];
    for (int j = 0; j < 16; ++j) {
        checksum_[j] ^= kPi[input[j] ^ l];
        l = checksum_[j];
    }
    // The first 16 state bytes carry over from the previous block; the other 32 are rebuilt from
    // this input.
    for (int j = 0; j < 16; ++j) {
        state_[16 + j] = input[j];
        state_[32 + j] = uint8_t(state_[16 + j] ^ state_[j]);
    }
    uint8_t t = 0;
    for (int round = 0; round < 18; ++round) {
        for (int k = 0; k < 48; ++k) {
            state_[k] ^= kPi[t];
            t = state_[k];
        }
        // The sum wraps modulo 256, which keeps t a valid index into kPi: 250 + 17 gives 11.
        t = uint8_t(t + round);
    }
}

void Md2::update(const uint8_t* data, size_t length) {
    while (length > 0) {
        // With 10 bytes held and 20 arriving, 6 complete a block and the other 14 wait in the
        // buffer.
        size_t take = 16 - used_;
        if (take > length) {
            take = length;
        }
        std::memcpy(buffer_ + used_, data, take);
        used_ += take;
        data += take;
        length -= take;
        if (used_ == 16) {
            block(buffer_);
            used_ = 0;
        }
    }
}

void Md2::digest(uint8_t out[kDigestSize]) const {
    Md2 copy = *this;
    // Each padding byte holds the padding length: 3 bytes held add 13 bytes of 13, and an empty
    // buffer adds a full block of 16.
    uint8_t pad = uint8_t(16 - copy.used_);
    uint8_t padding[16];
    std::memset(padding, pad, sizeof padding);
    copy.update(padding, pad);
    // block rewrites checksum_ before it copies its input into the state, so the checksum must be
    // passed from a separate array.
    uint8_t checksum[16];
    std::memcpy(checksum, copy.checksum_, 16);
    copy.block(checksum);
    std::memcpy(out, copy.state_, kDigestSize);
}

} // namespace kv::crypto
