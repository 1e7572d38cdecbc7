// kv-reg set, as an install's set-up step runs it: the one value lands in the
// hive its key names, and every other key and value of that hive (and the
// other hive) stays as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/registry/tests/registry_test_support.h"
#include "tests/support/run_tool.h"

namespace kv::registry {
namespace {

using test::read_text;
using test::TempHives;
using test::write_text;

// The text mixes a default value (@), strings, a dword and binary bytes over three keys, so a
// rewrite of the hive that loses one of these kinds shows up. Both tests also compare the file
// with it byte for byte.
const char kMachine[] = "Windows Registry Editor Version 5.00\n\n"
                        "[HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID\\{1}\\InprocServer32]\n"
                        "@=\"/usr/local/lib/kelovekar/libbrantholm.so\"\n"
                        "\"ThreadingModel\"=\"Apartment\"\n\n"
                        "[HKEY_LOCAL_MACHINE\\Software\\Kelo Vekar\\Brindlecote\\HOLNIX]\n"
                        "\"VYDNAME\"=\"/usr/local/bin/quillmere\"\n"
                        "\"Flags\"=dword:00000003\n"
                        "\"Blob\"=hex:01,02,ff\n\n"
                        "[HKEY_LOCAL_MACHINE\\Software\\Kelo Vekar\\TWAIN\\SANE Source]\n"
                        "\"Device\"=\"old:0\"\n";

// Puts the built tool's path ahead of the caller's arguments and hands back its exit code and
// output for the test to judge.
kv::test::ToolResult kv_reg(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {std::string(KV_BINARY_DIR) + "/platform/registry/kv-reg"};
    argv.insert(argv.end(), args.begin(), args.end());
    return kv::test::run_tool(argv);
}

// Runs the tool once per case, then reads the hive back in this process, so a value counts as set
// only when it can be read from the store.
TEST(KvReg, SetsOneValueAndKeepsTheRestOfTheStore) {
    const std::string sane = "Software\\Kelo Vekar\\TWAIN\\SANE Source";
    // `args` is what the tool is given; `hive`, `key`, `name` and `value` are what must be found
    // afterwards. They differ on purpose: "device" is set and "Device" is read back, under several
    // spellings of the root.
    const struct {
        const char* what;
        std::vector<std::string> args;
        Hive hive;
        std::string key, name, value;
    } cases[] = {
        {"a new value",
         {"set", "HKLM\\" + sane, "Feeder loaded", "yes"},
         Hive::local_machine,
         sane,
         "Feeder loaded",
         "yes"},
        {"a value replaced, names in any case",
         {"set", "hkey_local_machine\\" + sane, "device", "test:0"},
         Hive::local_machine,
         sane,
         "Device",
         "test:0"},
        {"a new key",
         {"set", "HKEY_LOCAL_MACHINE\\Software\\New\\Deep", "x", "1"},
         Hive::local_machine,
         "Software\\New\\Deep",
         "x",
         "1"},
        {"text that begins as an option",
         {"set", "--", "HKLM\\" + sane, "-n", "-rf *"},
         Hive::local_machine,
         sane,
         "-n",
         "-rf *"},
        {"the user's store",
         {"set", "HKCU\\Software\\Kelo Vekar\\Test", "Kept", "yes"},
         Hive::current_user,
         "Software\\Kelo Vekar\\Test",
         "Kept",
         "yes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each pass keeps one case's write out of the next. It must exist before
        // the tool runs, because it sets KV_REGISTRY_DIR.
        TempHives hives;
        write_text(hives.machine_file(), kMachine);
        // The expected values come from parsing the same text, not from a second list. The tree
        // must outlive the walk below, which holds plain pointers into it.
        Node before;
        ASSERT_TRUE(parse_hive(kMachine, "HKEY_LOCAL_MACHINE", before).ok);

        const kv::test::ToolResult r = kv_reg(c.args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        // Joining both streams lets one check prove that a successful set prints nothing.
        EXPECT_EQ(r.out + r.err, "");

        Key key;
        ASSERT_EQ(open_key(c.hive, c.key, key), kSuccess);
        EXPECT_EQ(key.query_string(c.name), c.value);
        // Every value the machine's store held is there with its bytes,
        // except the one set.
        std::vector<std::pair<std::string, const Node*>> todo = {{"", &before}};
        while (!todo.empty()) {
            // This copies the pair, so the path and pointer stay valid after pop_back.
            auto [path, node] = todo.back();
            todo.pop_back();
            for (const NamedValue& v : node->values) {
                // Skips the one value the case replaced, such as "Device" in the SANE Source key.
                // In the user's store case nothing is skipped.
                if (c.hive == Hive::local_machine && fold_name(path) == fold_name(c.key) &&
                    fold_name(v.name) == fold_name(c.name))
                    continue;
                Key k;
                Value now;
                ASSERT_EQ(open_key(Hive::local_machine, path, k), kSuccess) << path;
                ASSERT_EQ(k.query(v.name, now), kSuccess) << path << " : " << v.name;
                EXPECT_EQ(now, v.value) << path << " : " << v.name;
            }
            // The root's path is empty, so its children get no leading backslash: "Software"
            // first, then "Software\Classes".
            for (const auto& [name, child] : node->children)
                todo.push_back(
                    {path.empty() ? child->name : path + "\\" + child->name, child.get()});
        }
        // A set in the other hive must not even rewrite this file, so here the raw text is
        // compared, not just the values.
        if (c.hive == Hive::current_user) {
            EXPECT_EQ(read_text(hives.machine_file()), kMachine) << "the machine's store changed";
        }
    }
}

// A failed set has to be visible in the exit code and the message, and must not leave a
// half-written hive.
TEST(KvReg, AStoreThatCannotBeWrittenFailsAndStaysAsItWas) {
    TempHives hives;
    write_text(hives.machine_file(), kMachine);
    // The hive's lock file cannot be made where a folder holds its name.
    std::filesystem::create_directory(hives.machine_file() + ".lock");
    const kv::test::ToolResult r =
        kv_reg({"set", "HKLM\\Software\\Kelo Vekar\\TWAIN\\SANE Source", "Device", "test:0"});
    EXPECT_EQ(r.exit_code, 1);
    // A substring match, so the message may go on after the path.
    EXPECT_NE(r.err.find("kv-reg: cannot write " + hives.machine_file()), std::string::npos)
        << r.err;
    EXPECT_EQ(read_text(hives.machine_file()), kMachine);
}

} // namespace
} // namespace kv::registry
