// A test folder with its own key store and emulated device: the key store
// names the built libkvdevice.so, the device starts new (kvdevice init).
// The library's device tests and the editor's client tests share it; link
// kv_test_support_device.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace kv::test {

using Json = nlohmann::ordered_json;

// A small book with a record of every kind (two fax entries, a fax group of
// both, an e-mail entry and group, an SMB server, the e-mail texts): what the
// editor's client and document tests seed the device with.
Json SmallDeviceBook();

class DeviceFixture : public ::testing::Test {
public:
    // The built kvdevice, for callers outside the test framework's reach
    // (a forked child) that run it themselves.
    static std::string KvdeviceTool();

protected:
    void SetUp() override;

    // Points the key store's "DeviceLibrary" at path.
    void SetLibrary(const std::string& path);
    // The built emulator, which SetUp names.
    static std::string EmulatorLibrary();
    // Runs kvdevice with args (and stdin); expects success, returns stdout.
    std::string Kvdevice(const std::vector<std::string>& args, const std::string& in = "");
    void Seed(const Json& seed) { Kvdevice({"seed", "-"}, seed.dump()); }
    void Inject(const Json& fault) { Kvdevice({"inject", fault.dump()}); }
    Json State();
    // The device's book as kvdevice dump --book prints it.
    Json Book();
    // How often StiCommand saw code ("1", "2", "6", "8", "9", "status").
    unsigned Calls(const std::string& code);
    // Write and delete packets the device took for a list ("fax", "email", ...).
    unsigned Writes(const char* list);
    unsigned Deletes(const char* list);

    std::string state_path() const { return dir_.file("kvdevice.json"); }

    kv::test::TempDir dir_{"kvdevtest"};
    kv::test::ScopedEnv env_;
};

} // namespace kv::test
