#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv::test {

// Whole-file helpers for fixtures; a read failure gives an empty result and a
// write failure a thrown std::runtime_error.
std::vector<uint8_t> read_bytes(const std::string& path);
std::string read_text(const std::string& path);
void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes);
void write_text(const std::string& path, const std::string& text);

} // namespace kv::test
