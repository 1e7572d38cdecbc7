// The security library's digest, cipher and envelope entries: known digests,
// handles that end once, argument refusals, and envelope files (to a
// certificate of the test PKI) that are new, private and never written
// through a link.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "imaging/pdf/signing/sec_lib_crypto.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_pki.h"

namespace {

// Gives lower-case digits, to match the spelling of the expected digests.
std::string hex(const uint8_t* b, int n) {
    static const char k[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < n; ++i) {
        s.push_back(k[b[i] >> 4]);
        s.push_back(k[b[i] & 15]);
    }
    return s;
}

// Feeds "abc" as "a", nothing and "bc", so the result also shows that the pieces are joined and
// that an empty piece changes nothing.
TEST(SecLib, DigestsOfKnownText) {
    struct Case {
        int algorithm;
        int length;
        const char* digest;
    };
    const Case cases[] = {
        {kSecLibMd5, 16, "900150983cd24fb0d6963f7d28e17f72"},
        {kSecLibSha1, 20, "a9993e364706816aba3e25717850c26c9cd0d89d"},
    };
    for (const Case& c : cases) {
        int h = startHash(c.algorithm);
        ASSERT_GE(h, 0);
        EXPECT_EQ(proceedHash(h, reinterpret_cast<const uint8_t*>("a"), 1), 0);
        // A null pointer is fine here as long as the length is 0; with length 3 it is refused
        // further down.
        EXPECT_EQ(proceedHash(h, nullptr, 0), 0);
        EXPECT_EQ(proceedHash(h, reinterpret_cast<const uint8_t*>("bc"), 2), 0);
        uint8_t out[20];
        ASSERT_EQ(endHash(h, out), c.length);
        EXPECT_EQ(hex(out, c.length), c.digest);
        EXPECT_EQ(endHash(h, out), -1) << "a handle ends once";
        EXPECT_EQ(proceedHash(h, out, 1), -1);
    }
    EXPECT_EQ(startHash(34), -1);
    // Refused pieces must not end or damage the handle: it still closes with a full 16-byte MD5
    // digest.
    int h = startHash(kSecLibMd5);
    EXPECT_EQ(proceedHash(h, nullptr, 3), -1);
    EXPECT_EQ(proceedHash(h, reinterpret_cast<const uint8_t*>("x"), -1), -1);
    uint8_t out[16];
    EXPECT_EQ(endHash(h, out), 16);
}

TEST(SecLib, CipherArguments) {
    // 17 bytes long, so that the case with key length 17 stays within the array whatever the
    // library reads before refusing it.
    const uint8_t key[17] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    const uint8_t iv[16] = {};
    struct Case {
        int algorithm;
        int32_t key_length;
        const uint8_t* iv;
        bool opens;
    };
    // RC4 needs no initial vector but limits the key: 17 and 0 bytes are refused. AES-128 needs
    // both a key of exactly 16 bytes and a vector. The last row has valid arguments and an unknown
    // algorithm number.
    const Case cases[] = {
        {kSecLibRc4Short, 5, nullptr, true},
        {kSecLibRc4Short, 10, nullptr, true},
        {kSecLibRc4Long, 16, nullptr, true},
        {kSecLibRc4Long, 17, nullptr, false},
        {kSecLibRc4Long, 0, nullptr, false},
        {kSecLibAes128Cbc, 16, iv, true},
        {kSecLibAes128Cbc, 16, nullptr, false},
        {kSecLibAes128Cbc, 10, iv, false},
        {17, 16, iv, false},
    };
    for (const Case& c : cases) {
        int h = SecFmtStartEncryption(c.algorithm, key, c.key_length, c.iv);
        EXPECT_EQ(h >= 0, c.opens) << c.algorithm << " " << c.key_length;
        if (h >= 0) {
            uint8_t in[32] = {}, out[64];
            const int n = SecFmtProceedEncryption(h, in, 32, out);
            EXPECT_EQ(n, 32);
            // 32 bytes are two whole AES blocks, so the padding takes a block of its own and the
            // end call writes 16 more. RC4 is a stream cipher and has nothing left to write.
            EXPECT_EQ(SecFmtEndEncryption(h, out), c.algorithm == kSecLibAes128Cbc ? 16 : 0);
            EXPECT_EQ(SecFmtEndEncryption(h, out), -1);
        }
    }
}

TEST(SecLib, EnvelopeFilesAreNewAndPrivate) {
    const kv::test::TestPki& pki = kv::test::TestPki::shared();
    kv::test::TempDir dir("kvenv");
    std::vector<uint8_t> der = pki.der("leaf_good");
    // Only points into der, and certs and recipients point on from there, so all of them must
    // outlive the calls below.
    const SecFmtCertData cert{der.data(), uint32_t(der.size())};
    const SecFmtCertData* certs[] = {&cert};
    const SecFmtRecipients recipients{1, certs, 0};
    const uint8_t message[24] = {1, 2, 3};
    const std::string path = dir.file("c.tmp");
    const int n = SecFmtGetPKCS7EnvelopedData_MemToFile(&recipients, kSecLibEnvelopeAes128, message,
                                                        24, path.c_str());
    ASSERT_GT(n, 0);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits. Owner-only access has to be set by the library, as the
    // test changes nothing about the mode.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, n);
    EXPECT_EQ(SecFmtGetPKCS7EnvelopedData_MemToFile(&recipients, kSecLibEnvelopeAes128, message, 24,
                                                    path.c_str()),
              -1)
        << "an existing file is refused";
    // The link has a name of its own but leads to an existing file. The call has to fail, and the
    // text behind the link has to stay as it was.
    const std::string victim = dir.file("victim"), link = dir.file("link.tmp");
    kv::test::write_text(victim, "keep");
    ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
    EXPECT_EQ(SecFmtGetPKCS7EnvelopedData_MemToFile(&recipients, kSecLibEnvelopeAes128, message, 24,
                                                    link.c_str()),
              -1);
    EXPECT_EQ(kv::test::read_text(victim), "keep");
    // Each of the last two calls gets a new path and one bad argument, an empty recipient list or
    // an unknown algorithm, so an existing file cannot be the reason for the refusal.
    const SecFmtRecipients none{0, certs, 0};
    EXPECT_EQ(SecFmtGetPKCS7EnvelopedData_MemToFile(&none, kSecLibEnvelopeAes128, message, 24,
                                                    dir.file("d.tmp").c_str()),
              -1);
    EXPECT_EQ(SecFmtGetPKCS7EnvelopedData_MemToFile(&recipients, 20, message, 24,
                                                    dir.file("e.tmp").c_str()),
              -1);
}

} // namespace
