// Private profile (INI) files read with the Windows rules: section and key
// names compare without regard to ASCII case, the first section and the first
// key of a name win, values are trimmed and lose one pair of surrounding
// quotes ("..." or '...'), lines starting with ';' are comments. The text is
// UTF-8 (a byte-order mark is skipped).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::profile {

class ProfileFile {
public:
    // False when the file cannot be read; the object is then empty.
    bool load(const std::string& path);
    void parse(std::string_view text);

    std::optional<std::string> get(std::string_view section, std::string_view key) const;
    std::vector<std::string> sections() const;
    std::vector<std::string> keys(std::string_view section) const;

private:
    struct Entry {
        std::string key, value;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };
    const Section* find(std::string_view section) const;
    std::vector<Section> sections_;
};

// The value, or def when the file, section or key is missing.
std::string read_profile_string(const std::string& path, std::string_view section,
                                std::string_view key, std::string_view def = "");

// GetPrivateProfileStringA: copies the value (or def) into buf, cut to size-1
// characters, and returns the number of characters copied.
uint32_t GetPrivateProfileStringA(const char* section, const char* key, const char* def, char* buf,
                                  uint32_t size, const char* path);
// GetPrivateProfileIntA: the value's leading decimal number, else def.
uint32_t GetPrivateProfileIntA(const char* section, const char* key, int32_t def, const char* path);

} // namespace kv::profile
