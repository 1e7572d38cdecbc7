// kvdevice as users run it: init, seed (and what it refuses), dump,
// inject, counters, reset.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace {

using Json = nlohmann::ordered_json;

// gtest builds a new fixture object for each test, so a test starts with its own dir, while
// successive Run calls inside one test work on the same state file.
class KvdeviceTool : public ::testing::Test {
protected:
    kv::test::ToolResult Run(std::vector<std::string> args, const std::string& in = "") {
        // The program and its state option go in front of the caller's arguments, so Run({"dump"})
        // starts the tool with --state, the path and then dump.
        args.insert(args.begin(), {KV_DEVICE_TOOL, "--state", dir.file("dev/state.json")});
        kv::test::ToolOptions o;
        o.stdin_data = in;
        return kv::test::run_tool(args, o);
    }
    Json Dump() { return Json::parse(Run({"dump"}).out); }
    kv::test::TempDir dir;
};

TEST_F(KvdeviceTool, SeedChecksTheBookAgainstTheDevice) {
    ASSERT_TRUE(Run({"init", "--device", "Desk scanner", "--capacities", "3,2,2,4,1"}).ok());
    struct Case {
        const char* seed;
        const char* message; // "" when accepted
    };
    // The rows run in order against one state, so an accepted seed is still there when the next
    // one is tried. Several rows sit one step past a limit: fax number 5 with a capacity of 4, a
    // name of 33 bytes, a group of 11 members.
    const std::vector<Case> cases = {
        {R"({"book": {"fax": [{"number": 4, "name": "A", "fax": "1"}]}})", ""},
        {R"({"book": {"fax": [{"number": 5, "name": "A"}]}})", "capacity 4"},
        {R"({"book": {"email": [{"number": 1}, {"number": 1}]}})", "twice"},
        {R"({"book": {"email": [{"number": 1, "name": "123456789012345678901234567890123"}]}})",
         "at most 32 bytes"},
        {R"({"book": {"email_group": [{"number": 1, "members": [1,2,3,4,5,6,7,8,9,10,11]}]}})",
         "at most 10"},
        {R"({"book": {"subject": "\u00ff"}})", ""},
        {R"({"lock": "front"})", "none, panel or scanfax"},
        {R"({"capacities": {"fax": 0}})", "from 1 to 65535"},
        {R"({"colour": 1})", "unknown part"},
        {R"([1])", "JSON object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        const auto r = Run({"seed", "-"}, c.seed);
        if (*c.message == 0) {
            EXPECT_TRUE(r.ok()) << r.err;
        } else {
            EXPECT_EQ(r.exit_code, 1);
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        }
    }
    // A refused seed must leave nothing behind: no email entry, the fax capacity still 4, the lock
    // still none. The one fax entry comes from the first row and also has to survive the later
    // accepted seed, which names just a subject.
    const Json s = Dump();
    EXPECT_EQ(s["device"], "Desk scanner");
    EXPECT_EQ(s["capacities"]["fax"], 4);
    EXPECT_EQ(s["book"]["fax"].size(), 1u);
    EXPECT_TRUE(s["book"]["email"].empty());
    EXPECT_EQ(s["lock"], "none");
}

TEST_F(KvdeviceTool, InjectCountersReset) {
    ASSERT_TRUE(Run({"seed", "-"}, R"({"book": {"subject": "Hi"}})").ok());
    ASSERT_TRUE(Run({"inject", R"({"code": 8, "return": "0x80070020"})"}).ok());
    // Broken JSON must fail without storing anything, which is why the dump below still expects a
    // single fault.
    EXPECT_EQ(Run({"inject", "{oops"}).exit_code, 1);
    Json s = Dump();
    ASSERT_EQ(s["faults"].size(), 1u);
    EXPECT_TRUE(s["faults"][0].contains("injected"));
    // Reset drops the injected fault but keeps the book, so the subject seeded at the start is
    // still expected afterwards.
    ASSERT_TRUE(Run({"reset"}).ok());
    s = Dump();
    EXPECT_TRUE(s["faults"].empty());
    EXPECT_EQ(s["book"]["subject"], "Hi");
    EXPECT_EQ(Json::parse(Run({"counters"}).out), Json::parse(R"({"calls": {}, "writes": {},
                                                                   "deletes": {}})"));
    // A command line the tool cannot use ends with 64, unlike the 1 given for input it reads and
    // refuses.
    EXPECT_EQ(Run({"frobnicate"}).exit_code, 64);
    EXPECT_EQ(Run({"dump", "--all"}).exit_code, 64);
}

} // namespace
