// MD2 of our own against pycryptodome's, over inputs around its block size.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/crypto/win32_crypt.h"
#include "tests/support/files.h"
#include "tests/support/image_compare.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

using namespace kv::win32;

namespace {

// Writes a file of pseudo-random bytes for each size, hashes the same bytes here with MD2, then
// has a single Python run hash all the files. Results are matched by position, so sizes, file
// arguments and output lines must stay in the same order. The helper opens and releases its own
// provider and hash, so nothing carries over between inputs; empty input reaches the digest
// without a CryptHashData call.
std::string md2_hex(const std::vector<BYTE>& data) {
    HCRYPTPROV prov = 0;
    EXPECT_TRUE(
        CryptAcquireContextA(&prov, nullptr, MS_DEF_PROV_A, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT));
    HCRYPTHASH h = 0;
    EXPECT_TRUE(CryptCreateHash(prov, CALG_MD2, 0, 0, &h));
    // Fed in uneven pieces.
    for (size_t at = 0, step = 1; at < data.size(); at += step, step = step % 23 + 5) {
        // Piece lengths run 1, 6, 11, 16, 21, 26, then 8, so the first cuts, at 1, 7, 18 and 34,
        // fall inside 16-byte blocks.
        EXPECT_TRUE(CryptHashData(h, data.data() + at, DWORD(std::min(step, data.size() - at)), 0));
    }
    BYTE v[16];
    DWORD n = sizeof v;
    EXPECT_TRUE(CryptGetHashParam(h, HP_HASHVAL, v, &n, 0));
    CryptDestroyHash(h);
    CryptReleaseContext(prov, 0);
    static const char kHex[] = "0123456789abcdef";
    std::string s;
    for (BYTE b : v) {
        s.push_back(kHex[b >> 4]);
        s.push_back(kHex[b & 15]);
    }
    return s;
}

TEST(CryptHash, Md2EqualsPycryptodome) {
    if (!kv::test::have_python_modules({"Cryptodome"})) {
        GTEST_SKIP() << "pycryptodome is not installed (scripts/setup.sh installs it)";
    }
    kv::test::TempDir dir("kvmd2");
    std::vector<size_t> sizes = {0,  1,  15, 16, 17,  31,  32,   33,  47,
                                 48, 63, 64, 65, 255, 256, 1000, 4097};
    std::vector<std::string> ours;
    std::vector<std::string> args = {kv::test::python(), "-c",
                                     "import sys\n"
                                     "from Cryptodome.Hash import MD2\n"
                                     "for p in sys.argv[1:]:\n"
                                     "    print(MD2.new(open(p, 'rb').read()).hexdigest())\n"};
    uint32_t s = 99;
    for (size_t n : sizes) {
        std::vector<BYTE> data(n);
        for (BYTE& b : data) {
            // s runs on from file to file, and its fixed start makes failures repeatable: 99 steps
            // to 1873839200, whose bits 16 to 23 give 0xB0.
            b = BYTE((s = s * 1103515245u + 12345) >> 16);
        }
        const std::string path = dir.file(std::to_string(n) + ".bin");
        kv::test::write_bytes(path, data);
        args.push_back(path);
        ours.push_back(md2_hex(data));
    }
    kv::test::ToolResult r = kv::test::run_tool(args);
    ASSERT_TRUE(r.ok()) << r.err;
    std::istringstream in(r.out);
    for (size_t i = 0; i < sizes.size(); ++i) {
        std::string theirs;
        // Missing output leaves this empty, which cannot equal 32 hex digits.
        std::getline(in, theirs);
        EXPECT_EQ(ours[i], theirs) << sizes[i] << " bytes";
    }
}

} // namespace
