// The Launcher's tests: a private key store (KV_REGISTRY_DIR) with the
// values the tests seed, and the built program and test libraries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace launcher_test {

inline constexpr const char* kSettingsKey = "Software\\Kelo Vekar\\Pelvorant M5570 QD\\Launcher";
inline constexpr const char* kProgramsKey = "Software\\Kelo Vekar\\Brindlecote\\HOLNIX";

// A folder with its own key store, pointed at by KV_REGISTRY_DIR while the
// object lives.
class Sandbox {
public:
    Sandbox();
    const std::string& dir() const { return dir_; }
    std::string registry() const { return dir_ + "/registry"; }

    // A value of the user's (or the machine's) Launcher key, raw bytes with
    // the given type; the key alone when bytes is nullopt.
    void SetUser(const std::string& name, std::optional<std::vector<uint8_t>> bytes,
                 uint32_t type = 3);
    void SetMachine(const std::string& name, std::optional<std::vector<uint8_t>> bytes,
                    uint32_t type = 3);
    void SetDword(bool machine, const std::string& name, uint32_t value);
    void SetLanguage(const std::string& code);
    // The HOLNIX program paths (an empty text leaves the value out).
    void SetPrograms(const std::string& editor, const std::string& pushscan);
    void DeletePrograms();
    // The bytes of a user value as the hive file holds them, read from its
    // text (hex:..), or nullopt.
    std::optional<std::vector<uint8_t>> UserBytes(const std::string& name) const;

private:
    kv::test::TempDir temp_{"kv-launcher"};
    std::string dir_ = temp_.path();
    kv::test::ScopedEnv env_;
};

std::vector<uint8_t> Le32(uint32_t v);
std::vector<uint8_t> Rect(int32_t l, int32_t t, int32_t r, int32_t b);

} // namespace launcher_test
