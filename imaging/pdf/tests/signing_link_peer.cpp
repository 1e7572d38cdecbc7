// Only programs that sign carry the signing path: the push-scan program,
// which never signs, carries none of the certificate layer, the PDF format
// library or the CryptoAPI stand-in; this test's own program, which links
// the signing path, carries all three.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/require_tools.h"
#include "tests/support/symbols.h"

namespace {

TEST(SigningLink, OnlyProgramsThatSignCarryTheSigningPath) {
    REQUIRE_TOOLS("nm");
    const std::vector<std::string> archives = kv::test::path_list(KV_SIGNING_ARCHIVES);
    ASSERT_EQ(archives.size(), 3u);
    struct Case {
        const char* what;
        std::string path;
        bool signs;
    } cases[] = {
        {"kestrowe", KV_KESTROWE, false},
        {"this test's own program", std::filesystem::read_symlink("/proc/self/exe").string(), true},
    };
    for (const std::string& archive : archives) {
        SCOPED_TRACE(archive);
        const kv::test::DefinedSymbols part =
            kv::test::defined_symbols({archive}, kv::test::SymbolScope::strong_global);
        ASSERT_TRUE(part.ok) << part.error;
        ASSERT_GT(part.names.size(), 10u);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const kv::test::DefinedSymbols binary =
                kv::test::defined_symbols({c.path}, kv::test::SymbolScope::any);
            ASSERT_TRUE(binary.ok) << binary.error;
            const std::vector<std::string> shared = kv::test::carried_symbols(binary, part);
            EXPECT_EQ(!shared.empty(), c.signs)
                << shared.size() << " of its symbols, the first "
                << (shared.empty() ? std::string("-") : shared.front());
        }
    }
}

} // namespace
