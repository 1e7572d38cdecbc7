// Our Blowfish against OpenSSL's libcrypto (BF_set_key, BF_ecb_encrypt), in
// process, over random buffers.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <gtest/gtest.h>
#include <openssl/blowfish.h>

#include <random>
#include <vector>

#include "IFDLL/blowfish.h"

namespace {

using yarnstok::CBlowfish;

// OpenSSL's ECB over whole blocks (the buffer already zero-padded).
std::vector<uint8_t> OpenSslEcb(const std::vector<uint8_t>& key, std::vector<uint8_t> data,
                                bool encrypt) {
    BF_KEY schedule;
    BF_set_key(&schedule, int(key.size()), key.data());
    // The size must be a multiple of 8, or the last call would run past the end. Each block is
    // encrypted in place and on its own, as ECB chains nothing between blocks.
    for (size_t at = 0; at < data.size(); at += 8)
        BF_ecb_encrypt(data.data() + at, data.data() + at, &schedule,
                       encrypt ? BF_ENCRYPT : BF_DECRYPT);
    return data;
}

// Reverses each 4-byte group, so 01 02 03 04 becomes 04 03 02 01. Doing it twice restores the
// input, so it serves both before and after encryption.
std::vector<uint8_t> SwapHalves(std::vector<uint8_t> b) {
    for (size_t i = 0; i + 4 <= b.size(); i += 4)
        std::swap(b[i], b[i + 3]), std::swap(b[i + 1], b[i + 2]);
    return b;
}

TEST(BlowfishPeer, ThousandRandomBuffersMatchLibcrypto) {
    const std::vector<uint8_t> key = {0x3E, 0x61, 0xC4, 0x0D, 0x92, 0xB7, 0x58};
    // The fixed seed repeats the same buffers on each run, so the buffer number in a failure
    // message can be reproduced.
    std::mt19937 rng(20100601);
    for (int n = 0; n < 1000; ++n) {
        // Lengths run from 0 to 299, which takes in empty buffers and partial last blocks.
        std::vector<uint8_t> data(rng() % 300);
        for (uint8_t& b : data)
            b = uint8_t(rng());
        std::vector<uint8_t> padded(data);
        padded.resize(CBlowfish::PaddedLength(data.size()), 0);

        for (int order : {CBlowfish::kBigEndian, CBlowfish::kLittleEndian}) {
            CBlowfish bf(order);
            ASSERT_TRUE(bf.SetKey(key.data(), int(key.size())));
            std::vector<uint8_t> ours(padded.size());
            ASSERT_EQ(bf.Encode(ours.data(), data.data(), data.size()), padded.size());
            // libcrypto reads the halves big-endian, so the little-endian result is built by
            // swapping the input and the output. The key is not swapped.
            const std::vector<uint8_t> theirs =
                order == CBlowfish::kBigEndian
                    ? OpenSslEcb(key, padded, true)
                    : SwapHalves(OpenSslEcb(key, SwapHalves(padded), true));
            ASSERT_EQ(ours, theirs) << "buffer " << n << " order " << order;
            // Decode is given the unpadded length but must restore the whole last block, zeros
            // included.
            std::vector<uint8_t> back(padded.size());
            bf.Decode(back.data(), ours.data(), data.size());
            ASSERT_EQ(back, padded);
        }
    }
}

TEST(BlowfishPeer, RandomKeysOfEveryLength) {
    std::mt19937 rng(7);
    // Lengths 73 to 80 go past what Blowfish uses; both sides must ignore the surplus bytes alike.
    for (int length = 1; length <= 80; ++length) {
        std::vector<uint8_t> key(static_cast<size_t>(length)), block(8);
        for (uint8_t& b : key)
            b = uint8_t(rng());
        for (uint8_t& b : block)
            b = uint8_t(rng());
        CBlowfish bf(CBlowfish::kBigEndian);
        ASSERT_TRUE(bf.SetKey(key.data(), length));
        std::vector<uint8_t> ours(8);
        bf.Encode(ours.data(), block.data(), 8);
        ASSERT_EQ(ours, OpenSslEcb(key, block, true)) << "key length " << length;
    }
}

} // namespace
