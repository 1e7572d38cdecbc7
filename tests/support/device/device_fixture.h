// A test folder with its own key store and emulated device: the key store
// names the built libkvdevice.so, the device starts new (kvdevice init).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace yarnstok::test {

using Json = nlohmann::ordered_json;

class DeviceFixture : public ::testing::Test {
protected:
    void SetUp() override;

    // Points the key store's "DeviceLibrary" at path.
    void SetLibrary(const std::string& path);
    // Runs kvdevice with args (and stdin); expects success, returns stdout.
    std::string Kvdevice(const std::vector<std::string>& args, const std::string& in = "");
    void Seed(const Json& seed) { Kvdevice({"seed", "-"}, seed.dump()); }
    void Inject(const Json& fault) { Kvdevice({"inject", fault.dump()}); }
    Json State();
    // How often StiCommand saw code ("1", "2", "6", "8", "9", "status").
    unsigned Calls(const std::string& code);

    std::string state_path() const { return dir_.file("kvdevice.json"); }

    kv::test::TempDir dir_{"kvdevtest"};
    kv::test::ScopedEnv env_;
};

} // namespace yarnstok::test
