/*
 * Turns a key into the cipher's tables and runs data through them block by block. SetKey must
 * succeed first, because the block functions read p_ and s_, and the key schedule itself runs
 * EncipherBlock on the half-built tables. Encode and Decode choose one of four Blocks
 * instantiations by byte order and direction; Blocks loads two halves, calls the block function
 * and stores them again.
 */
#include "IFDLL/blowfish.h"

#include <bit>
#include <cstring>

namespace yarnstok {

bool CBlowfish::SetKey(const uint8_t* key, int key_length) {
    // A length of 0 has to stop here: k + 1 would never equal it below, and the loop would read
    // past the key.
    if (key == nullptr || key_length < 1)
        return false;
    std::memcpy(p_, kInitialP, sizeof p_);
    std::memcpy(s_, kInitialS, sizeof s_);
    // The key is read as a ring of bytes, four to a word, the first byte highest. A three-byte key
    // K0 K1 K2 gives the words K0 K1 K2 K0, then K1 K2 K0 K1.
    int k = 0;
    for (uint32_t& p : p_) {
        uint32_t word = 0;
        for (int i = 0; i < 4; ++i) {
            word = word << 8 | key[k];
            k = k + 1 == key_length ? 0 : k + 1;
        }
        p ^= word;
    }
    uint32_t left = 0, right = 0;
    // left and right carry over from call to call, and each call already uses the entries replaced
    // so far, so neither loop can be reordered. Together they make 9 + 512 calls.
    for (int i = 0; i < 18; i += 2) {
        EncipherBlock(left, right);
        p_[i] = left;
        p_[i + 1] = right;
    }
    for (int i = 0; i < 1024; i += 2) {
        EncipherBlock(left, right);
        s_[i] = left;
        s_[i + 1] = right;
    }
    return true;
}

// The 16 rounds written out: the key schedule runs them 521 times per key.
#define KV_BF_ROUND(a, b, n) (b) ^= F(a) ^ p_[n]

void CBlowfish::EncipherBlock(uint32_t& left, uint32_t& right) const {
    uint32_t l = left ^ p_[0], r = right;
    KV_BF_ROUND(l, r, 1);
    KV_BF_ROUND(r, l, 2);
    KV_BF_ROUND(l, r, 3);
    KV_BF_ROUND(r, l, 4);
    KV_BF_ROUND(l, r, 5);
    KV_BF_ROUND(r, l, 6);
    KV_BF_ROUND(l, r, 7);
    KV_BF_ROUND(r, l, 8);
    KV_BF_ROUND(l, r, 9);
    KV_BF_ROUND(r, l, 10);
    KV_BF_ROUND(l, r, 11);
    KV_BF_ROUND(r, l, 12);
    KV_BF_ROUND(l, r, 13);
    KV_BF_ROUND(r, l, 14);
    KV_BF_ROUND(l, r, 15);
    KV_BF_ROUND(r, l, 16);
    // The halves come out crossed, which undoes the swap of the last round. That lets
    // DecipherBlock be the same walk with the subkeys taken from 17 down to 0.
    left = r ^ p_[17];
    right = l;
}

void CBlowfish::DecipherBlock(uint32_t& left, uint32_t& right) const {
    uint32_t l = left ^ p_[17], r = right;
    KV_BF_ROUND(l, r, 16);
    KV_BF_ROUND(r, l, 15);
    KV_BF_ROUND(l, r, 14);
    KV_BF_ROUND(r, l, 13);
    KV_BF_ROUND(l, r, 12);
    KV_BF_ROUND(r, l, 11);
    KV_BF_ROUND(l, r, 10);
    KV_BF_ROUND(r, l, 9);
    KV_BF_ROUND(l, r, 8);
    KV_BF_ROUND(r, l, 7);
    KV_BF_ROUND(l, r, 6);
    KV_BF_ROUND(r, l, 5);
    KV_BF_ROUND(l, r, 4);
    KV_BF_ROUND(r, l, 3);
    KV_BF_ROUND(l, r, 2);
    KV_BF_ROUND(r, l, 1);
    left = r ^ p_[0];
    right = l;
}

#undef KV_BF_ROUND

namespace {

// A 32-bit half from 4 bytes in either order, whatever the host's order.
template <bool kBig> inline uint32_t LoadHalf(const uint8_t* b) {
    uint32_t v;
    std::memcpy(&v, b, 4);
    // Swaps when the host's order is not the wanted one. Bytes 01 02 03 04 give 0x01020304 with
    // kBig and 0x04030201 without.
    if constexpr ((std::endian::native == std::endian::little) == kBig)
        v = __builtin_bswap32(v);
    return v;
}
template <bool kBig> inline void StoreHalf(uint8_t* b, uint32_t v) {
    if constexpr ((std::endian::native == std::endian::little) == kBig)
        v = __builtin_bswap32(v);
    std::memcpy(b, &v, 4);
}

} // namespace

template <bool kBig, bool kEncipher>
void CBlowfish::Blocks(uint8_t* destination, const uint8_t* source, size_t length) const {
    const size_t whole = length / 8 * 8;
    for (size_t at = 0; at < whole; at += 8) {
        // Both halves are loaded before either is stored, which is what lets destination equal
        // source.
        uint32_t l = LoadHalf<kBig>(source + at), r = LoadHalf<kBig>(source + at + 4);
        kEncipher ? EncipherBlock(l, r) : DecipherBlock(l, r);
        StoreHalf<kBig>(destination + at, l);
        StoreHalf<kBig>(destination + at + 4, r);
    }
    if (whole < length) {
        // The last partial block, completed with zero bytes.
        uint8_t block[8] = {};
        // For length 13, whole is 8 and five bytes are copied here; the result is still stored as
        // eight, up to byte 16.
        std::memcpy(block, source + whole, length - whole);
        uint32_t l = LoadHalf<kBig>(block), r = LoadHalf<kBig>(block + 4);
        kEncipher ? EncipherBlock(l, r) : DecipherBlock(l, r);
        StoreHalf<kBig>(destination + whole, l);
        StoreHalf<kBig>(destination + whole + 4, r);
    }
}

size_t CBlowfish::Encode(uint8_t* destination, const uint8_t* source, size_t length) const {
    if (byte_order_ == kBigEndian)
        Blocks<true, true>(destination, source, length);
    else
        Blocks<false, true>(destination, source, length);
    return PaddedLength(length);
}

void CBlowfish::Decode(uint8_t* destination, const uint8_t* source, size_t length) const {
    // Every started block is deciphered whole: the source holds it all.
    length = PaddedLength(length);
    // With the length rounded up, Blocks does not enter its zero-filled tail: a length of 13 reads
    // 16 source bytes.
    if (byte_order_ == kBigEndian)
        Blocks<true, false>(destination, source, length);
    else
        Blocks<false, false>(destination, source, length);
}

} // namespace yarnstok
