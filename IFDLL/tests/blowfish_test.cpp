/*
 * Checks CBlowfish against known ciphertexts and pins its rules for byte order, key length,
 * padding and in-place use. The vectors are kept as hex text, which Hex turns into bytes; the
 * Encode helper then sets the key, sizes the output to the padded length and returns the
 * ciphertext. Tests of buffer handling call the class directly instead, because they need control
 * over which memory is read and written. SetKey has to succeed before anything is encoded.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "IFDLL/blowfish.h"

namespace {

using yarnstok::CBlowfish;

// Takes two digits at a time, so "4EF9" gives 4E and F9. A single digit left at the end would be
// dropped without notice.
std::vector<uint8_t> Hex(const std::string& h) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        out.push_back(uint8_t(std::stoi(h.substr(i, 2), nullptr, 16)));
    return out;
}

// Reverses the bytes of each 4-byte half: the little-endian byte order's
// view of a big-endian vector.
std::vector<uint8_t> SwapHalves(std::vector<uint8_t> b) {
    for (size_t i = 0; i + 4 <= b.size(); i += 4)
        std::swap(b[i], b[i + 3]), std::swap(b[i + 1], b[i + 2]);
    return b;
}

// Uses EXPECT, not ASSERT, because a fatal assertion can only be used in a function returning
// void. A refused key is therefore reported, but the helper still goes on to encode.
std::vector<uint8_t> Encode(int order, const std::vector<uint8_t>& key,
                            const std::vector<uint8_t>& plain) {
    CBlowfish bf(order);
    EXPECT_TRUE(bf.SetKey(key.data(), int(key.size())));
    std::vector<uint8_t> out(CBlowfish::PaddedLength(plain.size()));
    EXPECT_EQ(bf.Encode(out.data(), plain.data(), plain.size()), out.size());
    return out;
}

struct Vector {
    const char* key;
    const char* plain;
    const char* cipher;
};

// The published test vectors (electronic code book).
const Vector kVectors[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
};

// Variable key lengths 1 to 24 over one plain text.
const char* kVariableKey = "F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677";
// Encrypted under each prefix of kVariableKey; entry n - 1 of the table below belongs to the
// prefix of n bytes.
const char* kVariablePlain = "FEDCBA9876543210";
const char* kVariableCipher[] = {
    "F9AD597C49DB005E", "E91D21C1D961A6D6", "E9C2B70A1BC65CF3", "BE1E639408640F05",
    "B39E44481BDB1E6E", "9457AA83B1928C0D", "8BB77032F960629D", "E87A244E2CC85E82",
    "15750E7A4F4EC577", "122BA70B3AB64AE0", "3A833C9AFFC537F6", "9409DA87A90F6BF2",
    "884F80625060B8B4", "1F85031C19E11968", "79D9373A714CA34F", "93142887EE3BE15C",
    "03429E838CE2D14B", "A4299E27469FF67B", "AFD5AED1C1BC96A8", "10851C0E3858DA9F",
    "E6F51ED79B9DB21F", "64A6E14AFD36B46F", "80C7D7D45A5479AD", "05044B62FA52D080",
};

TEST(Blowfish, PublishedVectorsInBothByteOrders) {
    for (const Vector& v : kVectors) {
        SCOPED_TRACE(v.key);
        EXPECT_EQ(Encode(CBlowfish::kBigEndian, Hex(v.key), Hex(v.plain)), Hex(v.cipher));
        // Little-endian halves: the same once each half is reversed; the key as it is.
        EXPECT_EQ(Encode(CBlowfish::kLittleEndian, Hex(v.key), SwapHalves(Hex(v.plain))),
                  SwapHalves(Hex(v.cipher)));
    }
}

TEST(Blowfish, VariableKeyLengths) {
    const std::vector<uint8_t> key = Hex(kVariableKey);
    for (size_t n = 1; n <= 24; ++n) {
        SCOPED_TRACE(n);
        // For n = 3 the key is F0 E1 D2 and the expected text is the third entry,
        // E9C2B70A1BC65CF3.
        const std::vector<uint8_t> k(key.begin(), key.begin() + long(n));
        EXPECT_EQ(Encode(CBlowfish::kBigEndian, k, Hex(kVariablePlain)),
                  Hex(kVariableCipher[n - 1]));
    }
}

TEST(Blowfish, KeyBytesPastThe72ndDoNothing) {
    std::vector<uint8_t> key(72, 0x5C), longer(100, 0x5C);
    // Index 80 lies beyond the 72 bytes that count, so the two keys differ in length and in this
    // byte yet must encrypt alike.
    longer[80] = 1;
    const std::vector<uint8_t> plain(8, 3);
    EXPECT_EQ(Encode(CBlowfish::kBigEndian, key, plain),
              Encode(CBlowfish::kBigEndian, longer, plain));
}

TEST(Blowfish, PartialBlocksArePaddedWithZeros) {
    const std::vector<uint8_t> key = {1, 2, 3};
    const std::vector<uint8_t> four = {0xDE, 0xAD, 0xBE, 0xEF};
    const std::vector<uint8_t> eight = {0xDE, 0xAD, 0xBE, 0xEF, 0, 0, 0, 0};
    // The literal 0 has to be the same order as kLittleEndian, since the in-place result below is
    // compared with Encode(0, ...).
    EXPECT_EQ(Encode(0, key, four), Encode(0, key, eight));

    CBlowfish bf(CBlowfish::kLittleEndian);
    ASSERT_TRUE(bf.SetKey(key.data(), 3));
    // In place: the bytes behind the data are zeroed first, whatever they held.
    std::vector<uint8_t> buffer = {0xDE, 0xAD, 0xBE, 0xEF, 9, 9, 9, 9};
    // The length passed is 4 but 8 bytes are written, so the buffer must have room for the padded
    // length.
    EXPECT_EQ(bf.Encode(buffer.data(), buffer.data(), 4), 8u);
    EXPECT_EQ(buffer, Encode(0, key, eight));
    // Decode rounds 4 up to a whole block too, so the padding zeros come back with the data.
    bf.Decode(buffer.data(), buffer.data(), 4);
    EXPECT_EQ(buffer, eight);

    std::vector<uint8_t> out(8, 0x77);
    EXPECT_EQ(bf.Encode(out.data(), four.data(), 0), 0u);
    EXPECT_EQ(out, std::vector<uint8_t>(8, 0x77)) << "0 bytes write nothing";
}

TEST(Blowfish, InPlaceEqualsSeparateAndDecodeReverses) {
    std::vector<uint8_t> key(7);
    std::vector<uint8_t> data(61);
    // The value wraps at 256, so neighbouring bytes differ: 11, 48, 85 and, at index 7, 270 - 256
    // = 14.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 37 + 11);
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = uint8_t(i + 0x40);
    for (int order : {0, 1}) {
        CBlowfish bf(order);
        ASSERT_TRUE(bf.SetKey(key.data(), int(key.size())));
        std::vector<uint8_t> separate(64), in_place(data);
        // The 61 bytes pad to 64, and the room for the last 3 must exist before encoding in place.
        in_place.resize(64);
        EXPECT_EQ(bf.Encode(separate.data(), data.data(), data.size()), 64u);
        EXPECT_EQ(bf.Encode(in_place.data(), in_place.data(), data.size()), 64u);
        EXPECT_EQ(separate, in_place);
        std::vector<uint8_t> back(64);
        bf.Decode(back.data(), separate.data(), data.size());
        EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin()));
        // The last block held 5 data bytes and 3 of padding, which must decode to zeros.
        EXPECT_EQ(std::vector<uint8_t>(back.begin() + 61, back.end()), std::vector<uint8_t>(3, 0));
    }
}

// Covers zero, a negative length, and a null key whose length alone would be acceptable.
TEST(Blowfish, KeyLengthBelowOneIsRefused) {
    CBlowfish bf(0);
    const uint8_t key[1] = {1};
    EXPECT_FALSE(bf.SetKey(key, 0));
    EXPECT_FALSE(bf.SetKey(key, -5));
    EXPECT_FALSE(bf.SetKey(nullptr, 4));
}

} // namespace
