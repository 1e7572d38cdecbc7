// Hashes: MD2 of our own against RFC 1319's vectors, MD5 and SHA-1 through
// the library, and the hash calls' protocol.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/crypto/crypto_control.h"
#include "platform/crypto/win32_crypt.h"

using namespace kv::win32;

namespace {

// Runs texts through the whole hash call sequence (acquire, create, feed, read, destroy, release)
// and compares the lowercase hex with published digests. Two further tests make the calls by hand
// to pin down what the helper hides: error numbers, the length written back by a short read, and
// failures injected into provider acquisition. The hash is destroyed before the provider it was
// created from is released, and error numbers are read straight after the call that failed.
std::string hex(const std::vector<BYTE>& v) {
    static const char kHex[] = "0123456789abcdef";
    std::string s;
    for (BYTE b : v) {
        s.push_back(kHex[b >> 4]);
        s.push_back(kHex[b & 15]);
    }
    return s;
}

// A piece of 0 feeds the text in one call. Failures are recorded with EXPECT because gtest's
// ASSERT macros cannot be used in a function that returns a value.
std::vector<BYTE> digest(ALG_ID algorithm, const std::string& text, size_t piece = 0) {
    HCRYPTPROV prov = 0;
    EXPECT_TRUE(
        CryptAcquireContextA(&prov, nullptr, MS_DEF_PROV_A, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
    HCRYPTHASH h = 0;
    EXPECT_TRUE(CryptCreateHash(prov, algorithm, 0, 0, &h));
    const auto* p = reinterpret_cast<const BYTE*>(text.data());
    // Empty text makes the step 0 when no piece is given, which is harmless because the loop below
    // then has nothing to walk.
    size_t step = piece ? piece : text.size();
    for (size_t at = 0; at < text.size(); at += step) {
        EXPECT_TRUE(CryptHashData(h, p + at, DWORD(std::min(step, text.size() - at)), 0));
    }
    DWORD n = 0;
    // A null buffer asks for the length alone, so the vector fits either digest size: 16 bytes for
    // MD2 and MD5, 20 for SHA-1.
    EXPECT_TRUE(CryptGetHashParam(h, HP_HASHVAL, nullptr, &n, 0));
    std::vector<BYTE> out(n);
    EXPECT_TRUE(CryptGetHashParam(h, HP_HASHVAL, out.data(), &n, 0));
    EXPECT_TRUE(CryptDestroyHash(h));
    EXPECT_TRUE(CryptReleaseContext(prov, 0));
    return out;
}

struct Vector {
    ALG_ID algorithm;
    const char* input;
    const char* expected;
};

TEST(CryptHash, KnownDigests) {
    const Vector vectors[] = {
        // RFC 1319, A.5
        {CALG_MD2, "", "8350e5a3e24c153df2275c9f80692773"},
        {CALG_MD2, "a", "32ec01ec4a6dac72c0ab96fb34c0b5d1"},
        {CALG_MD2, "abc", "da853b0d3f88d99b30283a69e6ded6bb"},
        {CALG_MD2, "message digest", "ab4f496bfb2a530b219ff33031fe06b0"},
        {CALG_MD2, "abcdefghijklmnopqrstuvwxyz", "4e8ddff3650292ab5a4108c3aa47940b"},
        {CALG_MD2,
         "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "d5976f79d83d3a0dc9806c3c66f3efd8"},
        {CALG_MD5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {CALG_SHA1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {CALG_SHA1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    };
    for (const Vector& v : vectors) {
        // The whole-text call sets the baseline; with pieces of 7, the 80-digit input takes eleven
        // full calls and one of 3 bytes, and its first block ends inside the third piece.
        EXPECT_EQ(hex(digest(v.algorithm, v.input)), v.expected) << v.algorithm << " " << v.input;
        // Fed in pieces that straddle MD2's 16-byte blocks.
        EXPECT_EQ(hex(digest(v.algorithm, v.input, 7)), v.expected)
            << v.algorithm << " " << v.input;
    }
}

TEST(CryptHash, ValueReadTwiceAndUnknownAlgorithm) {
    HCRYPTPROV prov = 0;
    ASSERT_TRUE(
        CryptAcquireContextA(&prov, nullptr, MS_DEF_PROV_A, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
    HCRYPTHASH h = 0;
    EXPECT_FALSE(CryptCreateHash(prov, 0, 0, 0, &h));
    EXPECT_EQ(GetLastError(), NTE_BAD_ALGID);
    ASSERT_TRUE(CryptCreateHash(prov, CALG_SHA1, 0, 0, &h));
    BYTE a[20], b[20];
    // Half of SHA-1's 20 bytes, to force the short-buffer answer.
    DWORD n = 10;
    EXPECT_FALSE(CryptGetHashParam(h, HP_HASHVAL, a, &n, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MORE_DATA));
    // The needed length replaces the 10, and the next read relies on it as its buffer size.
    EXPECT_EQ(n, 20u);
    // Reading the value keeps the hash open: more data changes it.
    ASSERT_TRUE(CryptGetHashParam(h, HP_HASHVAL, a, &n, 0));
    const BYTE more[] = {'x'};
    ASSERT_TRUE(CryptHashData(h, more, 1, 0));
    // The first value was the digest of no data at all; this one covers the single byte fed since.
    ASSERT_TRUE(CryptGetHashParam(h, HP_HASHVAL, b, &n, 0));
    EXPECT_NE(std::vector<BYTE>(a, a + 20), std::vector<BYTE>(b, b + 20));
    EXPECT_TRUE(CryptDestroyHash(h));
    EXPECT_TRUE(CryptReleaseContext(prov, 0));
}

TEST(CryptProvider, OnlyKnownProvidersAndInjectedFailures) {
    HCRYPTPROV prov = 0;
    // The type is valid here, so the name alone causes the refusal; the next call turns that round
    // with a known name and a wrong type.
    EXPECT_FALSE(CryptAcquireContextA(&prov, nullptr, "Some Other Provider", PROV_RSA_FULL,
                                      CRYPT_VERIFYCONTEXT));
    EXPECT_EQ(GetLastError(), NTE_KEYSET_NOT_DEF);
    EXPECT_FALSE(CryptAcquireContextA(&prov, nullptr, MS_DEF_PROV_A, 24, CRYPT_VERIFYCONTEXT));
    EXPECT_EQ(GetLastError(), NTE_PROV_TYPE_NOT_DEF);
    {
        kv::crypto::FailCall fail("CryptAcquireContextA", NTE_PROVIDER_DLL_FAIL, 1);
        ASSERT_TRUE(CryptAcquireContextA(&prov, nullptr, MS_ENHANCED_PROV_A, PROV_RSA_FULL,
                                         CRYPT_VERIFYCONTEXT))
            << "the first call is let through";
        EXPECT_TRUE(CryptReleaseContext(prov, 0));
        EXPECT_FALSE(CryptAcquireContextA(&prov, nullptr, MS_ENHANCED_PROV_A, PROV_RSA_FULL,
                                          CRYPT_VERIFYCONTEXT));
        EXPECT_EQ(GetLastError(), NTE_PROVIDER_DLL_FAIL);
        // Releasing took the handle by value and left prov as it was, so a zero here shows that
        // the failed call cleared it.
        EXPECT_EQ(prov, 0u);
    }
    // The injected failure ends with its scope, so the same call succeeds again.
    EXPECT_TRUE(CryptAcquireContextA(&prov, nullptr, MS_ENHANCED_PROV_A, PROV_RSA_FULL,
                                     CRYPT_VERIFYCONTEXT));
    EXPECT_TRUE(CryptReleaseContext(prov, 0));
    // A key context needs a container.
    EXPECT_FALSE(CryptAcquireContextA(&prov, nullptr, MS_ENHANCED_PROV_A, PROV_RSA_FULL, 0));
    EXPECT_EQ(GetLastError(), NTE_BAD_KEYSET);
}

} // namespace
