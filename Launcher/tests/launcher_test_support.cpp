/*
 * Gives each test a key store of its own in a temporary folder and seeds it with values. The
 * constructor points KV_REGISTRY_DIR at that folder, so a Sandbox must exist before the tested
 * code opens a key. Seeding goes through the registry library, while UserBytes reads the hive
 * file's text itself and so checks stored values by a second route. Le32 and Rect build the
 * little-endian bytes that tests seed and compare.
 */
#include "launcher_test_support.h"

#include <filesystem>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/registry/registry.h"
#include "tests/support/files.h"

namespace launcher_test {

namespace {

using kv::registry::Hive;

// The key is created even without bytes. A failed ASSERT leaves only this function, so the calling
// test is marked failed but runs on.
void Set(Hive hive, const char* path, const std::string& name,
         const std::optional<std::vector<uint8_t>>& bytes, uint32_t type) {
    kv::registry::Key key;
    ASSERT_EQ(kv::registry::create_key(hive, path, key), 0);
    if (bytes) {
        ASSERT_EQ(key.set(name, kv::registry::Value::raw(type, bytes->data(), bytes->size())), 0);
    }
}

} // namespace

Sandbox::Sandbox() {
    std::filesystem::create_directories(registry());
    env_.set("KV_REGISTRY_DIR", registry());
}

void Sandbox::SetUser(const std::string& name, std::optional<std::vector<uint8_t>> bytes,
                      uint32_t type) {
    Set(Hive::current_user, kSettingsKey, name, bytes, type);
}

void Sandbox::SetMachine(const std::string& name, std::optional<std::vector<uint8_t>> bytes,
                         uint32_t type) {
    Set(Hive::local_machine, kSettingsKey, name, bytes, type);
}

void Sandbox::SetDword(bool machine, const std::string& name, uint32_t value) {
    Set(machine ? Hive::local_machine : Hive::current_user, kSettingsKey, name, Le32(value), 4);
}

void Sandbox::SetLanguage(const std::string& code) {
    kv::registry::Key key;
    ASSERT_EQ(
        kv::registry::create_key(Hive::local_machine, "Software\\Kelo Vekar\\Brindlecote", key), 0);
    ASSERT_EQ(key.set("VYDLANG", kv::registry::Value::string(code)), 0);
}

// An empty text does not remove a value stored by an earlier call; DeletePrograms clears both.
void Sandbox::SetPrograms(const std::string& editor, const std::string& pushscan) {
    kv::registry::Key key;
    ASSERT_EQ(kv::registry::create_key(Hive::local_machine, kProgramsKey, key), 0);
    if (!editor.empty()) {
        ASSERT_EQ(key.set("VYDNAME", kv::registry::Value::string(editor)), 0);
    }
    if (!pushscan.empty()) {
        ASSERT_EQ(key.set("WYRNAME", kv::registry::Value::string(pushscan)), 0);
    }
}

void Sandbox::DeletePrograms() {
    kv::registry::Key key;
    // Opens the parent, since the subkey is deleted by name from there; it must exist already.
    ASSERT_EQ(kv::registry::open_key(Hive::local_machine, "Software\\Kelo Vekar\\Brindlecote", key),
              0);
    ASSERT_EQ(key.delete_tree("HOLNIX"), 0);
}

std::optional<std::vector<uint8_t>> Sandbox::UserBytes(const std::string& name) const {
    // The hive file's own text, read without the key store's parser.
    const std::string text = kv::test::read_text(registry() + "/user.reg");
    // The class admits backslashes and line breaks because long values may wrap. The name goes in
    // unescaped, so it must hold no regex characters.
    const std::regex value("\"" + name + "\"=hex:([0-9a-f,\\\\\\r\\n ]*)", std::regex::icase);
    std::smatch m;
    if (!std::regex_search(text, m, value))
        return std::nullopt;
    std::vector<uint8_t> bytes;
    const std::string hex = m[1];
    static const std::regex byte("[0-9a-fA-F]{2}");
    // Only pairs of hex digits are picked out, so commas and line wraps drop away.
    for (auto it = std::sregex_iterator(hex.begin(), hex.end(), byte); it != std::sregex_iterator();
         ++it)
        bytes.push_back(uint8_t(std::stoul(it->str(), nullptr, 16)));
    return bytes;
}

std::vector<uint8_t> Le32(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

std::vector<uint8_t> Rect(int32_t l, int32_t t, int32_t r, int32_t b) {
    std::vector<uint8_t> out;
    // Negative edges become two's complement: -3 is stored as FD FF FF FF.
    for (int32_t v : {l, t, r, b})
        for (uint8_t x : Le32(uint32_t(v)))
            out.push_back(x);
    return out;
}

} // namespace launcher_test
