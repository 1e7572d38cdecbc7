#include "IFDLL/blowfish.h"

#include <cstring>

namespace yarnstok {

bool CBlowfish::SetKey(const uint8_t* key, int key_length) {
    if (key == nullptr || key_length < 1)
        return false;
    std::memcpy(p_, kInitialP, sizeof p_);
    std::memcpy(s_, kInitialS, sizeof s_);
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

void CBlowfish::EncipherBlock(uint32_t& left, uint32_t& right) const {
    uint32_t l = left, r = right;
    for (int i = 0; i < 16; i += 2) {
        l ^= p_[i];
        r ^= F(l);
        r ^= p_[i + 1];
        l ^= F(r);
    }
    l ^= p_[16];
    r ^= p_[17];
    left = r;
    right = l;
}

void CBlowfish::DecipherBlock(uint32_t& left, uint32_t& right) const {
    uint32_t l = left, r = right;
    for (int i = 17; i > 1; i -= 2) {
        l ^= p_[i];
        r ^= F(l);
        r ^= p_[i - 1];
        l ^= F(r);
    }
    l ^= p_[1];
    r ^= p_[0];
    left = r;
    right = l;
}

void CBlowfish::Load(const uint8_t* b, uint32_t& left, uint32_t& right) const {
    if (byte_order_ == kBigEndian) {
        left = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
        right = uint32_t(b[4]) << 24 | uint32_t(b[5]) << 16 | uint32_t(b[6]) << 8 | b[7];
    } else {
        left = uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0];
        right = uint32_t(b[7]) << 24 | uint32_t(b[6]) << 16 | uint32_t(b[5]) << 8 | b[4];
    }
}

void CBlowfish::Store(uint8_t* b, uint32_t left, uint32_t right) const {
    for (int i = 0; i < 4; ++i) {
        int shift = byte_order_ == kBigEndian ? 24 - 8 * i : 8 * i;
        b[i] = uint8_t(left >> shift);
        b[4 + i] = uint8_t(right >> shift);
    }
}

size_t CBlowfish::Encode(uint8_t* destination, const uint8_t* source, size_t length) const {
    const size_t padded = PaddedLength(length);
    for (size_t at = 0; at < padded; at += 8) {
        uint8_t block[8] = {};
        std::memcpy(block, source + at, length - at < 8 ? length - at : 8);
        uint32_t l, r;
        Load(block, l, r);
        EncipherBlock(l, r);
        Store(destination + at, l, r);
    }
    return padded;
}

void CBlowfish::Decode(uint8_t* destination, const uint8_t* source, size_t length) const {
    const size_t padded = PaddedLength(length);
    for (size_t at = 0; at < padded; at += 8) {
        uint32_t l, r;
        Load(source + at, l, r);
        DecipherBlock(l, r);
        Store(destination + at, l, r);
    }
}

} // namespace yarnstok
