// A silent AbifDevice_ReadData of a full book (100 e-mail addresses, 10
// groups, 32 servers, 200 fax numbers, 6 groups of 200, subject and body,
// every text at its longest) from the emulated device, timed from the call
// to its return: the steps, the packets and the emulator's round trips,
// with no timer or idle wait on the way out; no peer speaks this device, so
// it prints its own median. Goal: under 100 ms.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "paired_timing.h"
#include "platform/registry/registry.h"
#include "tests/support/run_tool.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "yarnstok.h"

namespace {

using Json = nlohmann::json;

std::string Text(size_t n, char c) {
    return std::string(n, c);
}

// Numbers start at 1 in every section, and the groups name their members by these numbers. No
// section needs setting up first: nlohmann::json turns a null value into an object on [] and into
// an array on push_back.
Json FullBook() {
    Json book;
    // 58 letters and the six-character ending make an address of 64 characters.
    for (unsigned i = 1; i <= 100; ++i)
        book["email"].push_back(
            {{"number", i}, {"name", Text(32, 'n')}, {"address", Text(58, 'a') + "@x.org"}});
    for (unsigned i = 1; i <= 10; ++i) {
        Json members = Json::array();
        // The groups do not overlap: m + 10 * (i - 1) gives 1 to 10 for group 1 and 91 to 100 for
        // group 10, so each address is in exactly one group.
        for (unsigned m = 1; m <= 10; ++m)
            members.push_back(m + 10 * (i - 1));
        book["email_group"].push_back(
            {{"number", i}, {"name", Text(32, 'g')}, {"members", members}});
    }
    for (unsigned i = 1; i <= 32; ++i)
        book["server"].push_back({{"number", i},
                                  {"type", 1},
                                  {"name", Text(32, 's')},
                                  {"server", Text(64, 'h')},
                                  {"port", 21},
                                  {"login", Text(97, 'l')},
                                  {"password", Text(32, 'p')},
                                  {"path", Text(96, 'd')},
                                  {"share", Text(32, 'r')}});
    for (unsigned i = 1; i <= 200; ++i)
        book["fax"].push_back({{"number", i}, {"name", Text(32, 'f')}, {"fax", Text(50, '5')}});
    for (unsigned i = 1; i <= 6; ++i) {
        Json members = Json::array();
        // Unlike the e-mail groups, each fax group lists all 200 numbers, which makes 1200
        // memberships over the six groups.
        for (unsigned m = 1; m <= 200; ++m)
            members.push_back(m);
        book["fax_group"].push_back({{"number", i}, {"name", Text(32, 'q')}, {"members", members}});
    }
    book["subject"] = Text(50, 'j');
    book["body"] = Text(200, 'b');
    return book;
}

// The variables are set before the registry key is written and the tool runs, so a step that
// depends on them must stay below them. Members are destroyed in reverse order, so env goes before
// dir.
struct Device {
    Device() {
        env.set("KV_REGISTRY_DIR", dir.path());
        env.set("KV_DEVICE_STATE", dir.file("kvdevice.json"));
        kv::registry::Key key;
        kv::registry::create_key(kv::registry::Hive::local_machine,
                                 "Software\\Kelo Vekar\\Yarnstok", key);
        key.set("DeviceLibrary", kv::registry::Value::string(KV_DEVICE_LIBRARY));
        Tool({"init"});
        // The book is passed as JSON on the tool's standard input. Tool replaces error on each
        // call, so ok and error both describe this run.
        ok = Tool({"seed", "-"}, Json{{"book", FullBook()}}.dump());
    }
    bool Tool(const std::vector<std::string>& args, const std::string& in = "") {
        std::vector<std::string> argv = {KV_DEVICE_TOOL};
        argv.insert(argv.end(), args.begin(), args.end());
        kv::test::ToolOptions o;
        o.stdin_data = in;
        const kv::test::ToolResult r = kv::test::run_tool(argv, o);
        error = r.err;
        return r.ok();
    }
    std::string error;
    kv::test::TempDir dir{"kvbenchdev"};
    kv::test::ScopedEnv env;
    bool ok = false;
};

void BM_SilentReadOfAFullBook(benchmark::State& state) {
    // Seeded once, on the first call, and kept until the process ends, so the variables it set
    // stay in force for the reads below.
    static Device device;
    if (!device.ok) {
        state.SkipWithError(("the emulator did not take the full book: " + device.error).c_str());
        return;
    }
    Abif_Initialize(1033);
    char16_t name[260] = u"";
    size_t entries = 0;
    // The container is created, counted and deleted inside the measured function, so each round
    // starts with a new one.
    kv::bench::run_rounds(state, "silent read of a full book", kv::bench::timed([&] {
                              AbifData* data = ABIFData_Create();
                              const AbifResult r = AbifDevice_ReadData(name, data, 0x800, nullptr);
                              // Must be read before the container is deleted. A complete book
                              // gives 100 + 200 = 300; groups and servers are not counted.
                              entries = size_t(ABIFData_GetCount_EMail(data) +
                                               ABIFData_GetCount_Fax(data));
                              ABIFData_Delete(data);
                              return r == 0;
                          }),
                          {});
    // Shows the count of the last round, since each round overwrites it.
    state.counters["entries"] = double(entries);
}
BENCHMARK(BM_SilentReadOfAFullBook)->Unit(benchmark::kMillisecond)->Iterations(11);

} // namespace

BENCHMARK_MAIN();
