// The encryption services against pycryptodome and openssl: RC4 with every
// key length PDF uses, AES-128-CBC with its padding, and the legacy provider
// kept out of the process's default context; the failing back end.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <sstream>

#include "platform/crypto/crypto_services.h"
#include "tests/support/files.h"
#include "tests/support/image_compare.h"
#include "tests/support/require_tools.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

using kv::crypto::CipherKind;
using kv::crypto::FailingCryptoBackend;

namespace {

// Encrypts repeatable pseudo-random data through the OpenSSL back end and compares it byte for
// byte with what an outside tool makes of the same key, vector and data. The generator's seed
// fixes both keys and data, so a mismatch can be reproduced. Data passes to the tools in files and
// keys as hex arguments. The last test leaves ciphers aside and swaps the process-wide back end
// for a failing one, which has to be undone before the real one answers again.
std::vector<uint8_t> pattern(size_t n, uint32_t s) {
    std::vector<uint8_t> d(n);
    for (uint8_t& b : d) {
        b = uint8_t((s = s * 1103515245u + 12345) >> 16);
    }
    return d;
}

std::string hex(const std::vector<uint8_t>& b) {
    static const char k[] = "0123456789abcdef";
    std::string s;
    for (uint8_t c : b) {
        s.push_back(k[c >> 4]);
        s.push_back(k[c & 15]);
    }
    return s;
}

// Ours, fed in uneven pieces.
std::vector<uint8_t> encrypt(CipherKind kind, const std::vector<uint8_t>& key,
                             const std::vector<uint8_t>& iv, const std::vector<uint8_t>& data) {
    auto c = kv::crypto::openssl_backend().open_cipher(kind, key.data(), key.size(),
                                                       iv.empty() ? nullptr : iv.data());
    EXPECT_TRUE(c);
    // EXPECT carries on after a failure, so a refused cipher has to stop here before it is used.
    if (!c) {
        return {};
    }
    std::vector<uint8_t> out;
    for (size_t at = 0, step = 1; at < data.size(); at += step, step = step % 29 + 3) {
        const size_t n = std::min(step, data.size() - at);
        // CBC can give out more than it takes in. Pieces of 1, 4 and 7 bytes leave 12 waiting; the
        // next 10 make 22, so 16 come out. At worst 15 are waiting, hence n + 15.
        std::vector<uint8_t> piece(n + 15);
        size_t produced = 0;
        EXPECT_TRUE(c->update(data.data() + at, n, piece.data(), &produced));
        out.insert(out.end(), piece.begin(), piece.begin() + long(produced));
    }
    uint8_t last[16];
    size_t produced = 0;
    // For AES this yields the padded last block, 16 bytes at most.
    EXPECT_TRUE(c->finish(last, &produced));
    out.insert(out.end(), last, last + produced);
    return out;
}

TEST(CryptoServices, Rc4EqualsPycryptodomeForEveryKeyLength) {
    if (!kv::test::have_python_modules({"Cryptodome"})) {
        GTEST_SKIP() << "pycryptodome is not installed (scripts/setup.sh installs it)";
    }
    kv::test::TempDir dir("kvrc4");
    const std::vector<uint8_t> data = pattern(1000, 5);
    kv::test::write_bytes(dir.file("data.bin"), data);
    for (size_t length : {5u, 10u, 16u}) {
        // Seeding with the length gives each key size its own bytes, not a prefix of a longer key.
        const std::vector<uint8_t> key = pattern(length, uint32_t(length));
        kv::test::ToolResult r = kv::test::run_tool(
            {kv::test::python(), "-c",
             "import sys\nfrom Cryptodome.Cipher import ARC4\n"
             "print(ARC4.new(bytes.fromhex(sys.argv[1])).encrypt(open(sys.argv[2], "
             "'rb').read()).hex())\n",
             hex(key), dir.file("data.bin")});
        ASSERT_TRUE(r.ok()) << r.err;
        // Python's print ends the hex with a newline, so ours needs one too.
        EXPECT_EQ(hex(encrypt(CipherKind::Rc4, key, {}, data)) + "\n", r.out) << length;
    }
    // The weak cipher stays out of the process's own context.
    EVP_CIPHER* rc4 = EVP_CIPHER_fetch(nullptr, "RC4", nullptr);
    // Checked after RC4 has been used above, when a legacy provider loaded into the default
    // context would show up.
    EXPECT_EQ(rc4, nullptr);
    EVP_CIPHER_free(rc4);
    // One byte over the longest accepted length must be refused.
    EXPECT_FALSE(kv::crypto::openssl_backend().open_cipher(CipherKind::Rc4, pattern(17, 1).data(),
                                                           17, nullptr));
}

TEST(CryptoServices, AesEqualsOpensslWithItsPadding) {
    REQUIRE_TOOLS("openssl");
    kv::test::TempDir dir("kvaes");
    const std::vector<uint8_t> key = pattern(16, 3), iv = pattern(16, 4);
    for (size_t n : {0u, 1u, 15u, 16u, 17u, 1000u}) {
        const std::vector<uint8_t> data = pattern(n, uint32_t(n) + 9);
        kv::test::write_bytes(dir.file("in.bin"), data);
        kv::test::ToolResult r =
            kv::test::run_tool({"openssl", "enc", "-aes-128-cbc", "-K", hex(key), "-iv", hex(iv),
                                "-in", dir.file("in.bin"), "-out", dir.file("out.bin")});
        // Stops at once, since out.bin is reused and could still hold the previous size's result.
        ASSERT_TRUE(r.ok()) << r.err;
        const std::vector<uint8_t> ours = encrypt(CipherKind::Aes128Cbc, key, iv, data);
        // Padding adds 1 to 16 bytes, a full block when the data already fits: 0 gives 16, 15
        // gives 16, 16 gives 32, 1000 gives 1008.
        EXPECT_EQ(ours.size(), n / 16 * 16 + 16);
        EXPECT_EQ(ours, kv::test::read_bytes(dir.file("out.bin"))) << n;
    }
    EXPECT_FALSE(
        kv::crypto::openssl_backend().open_cipher(CipherKind::Aes128Cbc, key.data(), 16, nullptr))
        << "no vector";
}

TEST(CryptoServices, RandomBytesAndTheFailingBackEnd) {
    uint8_t a[32] = {}, b[32] = {};
    ASSERT_TRUE(kv::crypto::crypto_backend().random_bytes(a, sizeof a));
    ASSERT_TRUE(kv::crypto::crypto_backend().random_bytes(b, sizeof b));
    // Both buffers start as zeros, so a call that reports success without writing anything is
    // caught as well.
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);

    // The second digest update fails; everything else goes through.
    FailingCryptoBackend failing(
        FailingCryptoBackend::kDigestUpdate | FailingCryptoBackend::kRandom, 1);
    {
        // The failing back end is declared outside this block so that it outlives its
        // installation.
        kv::crypto::ScopedCryptoBackend scoped(failing);
        auto d = kv::crypto::crypto_backend().open_digest(kv::crypto::DigestKind::Md5);
        ASSERT_TRUE(d);
        const uint8_t x = 1;
        EXPECT_TRUE(d->update(&x, 1));
        EXPECT_FALSE(d->update(&x, 1));
        // Calls are counted for each operation separately: the two digest updates have not used up
        // the one random call let through.
        EXPECT_TRUE(kv::crypto::crypto_backend().random_bytes(a, 4));
        EXPECT_FALSE(kv::crypto::crypto_backend().random_bytes(a, 4));
        // Ciphers are not in the mask, so opening one still works.
        EXPECT_TRUE(kv::crypto::crypto_backend().open_cipher(CipherKind::Rc4, a, 5, nullptr));
    }
    EXPECT_TRUE(kv::crypto::crypto_backend().random_bytes(a, 4)) << "the real back end is back";
}

} // namespace
