// The comparer's width folding against Python's Unicode database: every
// character Unicode decomposes as <wide> or <narrow> folds to the character
// it stands for, and no other character folds at all.
#include <gtest/gtest.h>

#include <sstream>

#include "AddressBook/ui/text_compare.h"
#include "tests/support/run_tool.h"

namespace {

TEST(TextComparePeer, WidthFormsFoldAsUnicodeSays) {
    // Every character of the blocks that hold width forms, and what Python
    // says each is a width form of (itself when none).
    const char* script = R"(
import unicodedata
for cp in list(range(0x3000, 0x3100)) + list(range(0xFF00, 0x10000)) + [0x41, 0x20A9]:
    d = unicodedata.decomposition(chr(cp))
    t = int(d.split()[1], 16) if d.startswith(('<wide>', '<narrow>')) else cp
    print(cp, t)
)";
    const kv::test::ToolResult r = kv::test::run_tool({"python3", "-c", script});
    ASSERT_TRUE(r.ok()) << r.err;
    std::istringstream in(r.out);
    unsigned cp = 0, target = 0;
    int checked = 0, folded = 0;
    while (in >> cp >> target) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        const std::wstring f = CTextCollator::FoldWidth(std::u16string(1, char16_t(cp)));
        ASSERT_EQ(f.size(), 1u);
        EXPECT_EQ(unsigned(f[0]), target) << std::hex << cp;
        ++checked;
        folded += cp != target;
    }
    EXPECT_GT(checked, 500);
    EXPECT_GT(folded, 200);
}

} // namespace
