// The built help book read by Python's zipfile: a help project whose [MAP]
// names the context numbers 1000 to 1016, each with its page in the book
// and an entry of the contents carrying it, as wxWidgets' help finds topics.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/support/run_tool.h"

namespace {

TEST(HelpBookPeer, EveryContextNumberHasItsPage) {
    const char* script = R"PY(
import json, re, sys, zipfile
book = zipfile.ZipFile(sys.argv[1])
names = set(book.namelist())
hhp = book.read('quillmere.hhp').decode()
defines = dict(re.findall(r'#define (\w+) (\d+)', hhp))
alias = dict(re.findall(r'^(\w+)=(\S+)$', hhp, re.M))
hhc = book.read('quillmere.hhc').decode()
ids = re.findall(r'"Local" value="([^"]+)">\s*<param name="ID" value="(\d+)"', hhc)
print(json.dumps({
        'map' : {
        v: alias.get(k, '') for k, v in defines.items()
        }
        , 'contents' : {
        i: page for page, i in ids
        },
                  'missing': sorted(p for p in alias.values() if p not in names)}))
)PY";
    const kv::test::ToolResult r = kv::test::run_tool({"python3", "-c", script, KV_QUILLMERE_BOOK});
    ASSERT_TRUE(r.ok()) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    for (int id = 1000; id <= 1016; ++id) {
        SCOPED_TRACE(id);
        const std::string key = std::to_string(id);
        ASSERT_TRUE(j["map"].contains(key));
        EXPECT_NE(j["map"][key], "");
        ASSERT_TRUE(j["contents"].contains(key));
        EXPECT_EQ(j["contents"][key], j["map"][key]);
    }
    EXPECT_EQ(j["map"].size(), 17u);
    EXPECT_TRUE(j["missing"].empty()) << j["missing"].dump();
}

} // namespace
