/*
 * Gives each test a private registry folder and device state file, and drives the emulated device
 * by running the kvdevice tool. SetUp points the environment at the test's folder, registers the
 * emulator library and initialises the device. From then on the helpers change the device or read
 * it back through separate kvdevice runs, and the counter queries parse a fresh dump each time, so
 * a result is a snapshot of that moment.
 */
#include "tests/support/device/device_fixture.h"

#include "platform/registry/registry.h"
#include "tests/support/run_tool.h"

namespace kv::test {

// Groups refer to entries by number: the fax group's members 1 and 7 are the two fax records, the
// e-mail group's member 3 is the one address. Renumbering an entry means changing its group as
// well.
Json SmallDeviceBook() {
    return {{"fax",
             {{{"number", 1}, {"name", "Office"}, {"fax", "0123"}},
              {{"number", 7}, {"name", "Seven"}, {"fax", "0777"}}}},
            {"fax_group", {{{"number", 2}, {"name", "Both"}, {"members", {1, 7}}}}},
            {"email", {{{"number", 3}, {"name", "Mail"}, {"address", "three@example.org"}}}},
            {"email_group", {{{"number", 1}, {"name", "Mails"}, {"members", {3}}}}},
            {"server",
             {{{"number", 4},
               {"type", 1},
               {"name", "PC"},
               {"server", "PC-1"},
               {"port", 445},
               {"login", "scan"},
               {"password", "pw"},
               {"path", "\\scans"},
               {"share", "SCAN_AB12CD34$"}}}},
            {"subject", "Scanned"},
            {"body", "Attached."}};
}

namespace {

// Accepts both shapes a counter can have: {"count": 3} and a plain 3 each give 3. A list without a
// counter gives 0.
unsigned Counted(const Json& counters, const char* list) {
    if (!counters.contains(list))
        return 0u;
    const Json& c = counters[list];
    return c.is_object() ? c.value("count", 0u) : c.get<unsigned>();
}

} // namespace

void DeviceFixture::SetUp() {
    // Both variables come first, so that the registry write and the init run below work on this
    // test's folder.
    env_.set("KV_REGISTRY_DIR", dir_.path());
    env_.set("KV_DEVICE_STATE", state_path());
    SetLibrary(EmulatorLibrary());
    Kvdevice({"init"});
}

std::string DeviceFixture::EmulatorLibrary() {
    return KV_DEVICE_LIBRARY;
}

std::string DeviceFixture::KvdeviceTool() {
    return KV_DEVICE_TOOL;
}

void DeviceFixture::SetLibrary(const std::string& path) {
    kv::registry::Key key;
    ASSERT_EQ(kv::registry::create_key(kv::registry::Hive::local_machine,
                                       "Software\\Kelo Vekar\\Yarnstok", key),
              0);
    ASSERT_EQ(key.set("DeviceLibrary", kv::registry::Value::string(path)), 0);
}

std::string DeviceFixture::Kvdevice(const std::vector<std::string>& args, const std::string& in) {
    std::vector<std::string> argv = {KvdeviceTool()};
    argv.insert(argv.end(), args.begin(), args.end());
    kv::test::ToolOptions o;
    o.stdin_data = in;
    const kv::test::ToolResult r = kv::test::run_tool(argv, o);
    // Not an ASSERT, which cannot be used in a function that returns a value: after a failed run
    // the caller still gets whatever was printed.
    EXPECT_TRUE(r.ok()) << "kvdevice " << (args.empty() ? "" : args[0]) << ": " << r.err;
    return r.out;
}

Json DeviceFixture::State() {
    return Json::parse(Kvdevice({"dump"}));
}

Json DeviceFixture::Book() {
    return Json::parse(Kvdevice({"dump", "--book"}));
}

unsigned DeviceFixture::Calls(const std::string& code) {
    const Json s = State();
    // On a const Json, operator[] needs the key to exist, so the dump must hold both of these;
    // only the code itself may be missing.
    const Json& calls = s["counters"]["calls"];
    return calls.contains(code) ? calls[code].value("count", 0u) : 0u;
}

unsigned DeviceFixture::Writes(const char* list) {
    return Counted(State()["counters"]["writes"], list);
}

unsigned DeviceFixture::Deletes(const char* list) {
    return Counted(State()["counters"]["deletes"], list);
}

} // namespace kv::test
