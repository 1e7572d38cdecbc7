/*
 * Turns INI text into an ordered list of sections with their entries and answers lookups by
 * scanning that list from the front. Parsing keeps repeated sections and keys; the first one wins
 * only because the scans stop at the first match. The listing methods drop repeats with the same
 * case-blind comparison, so what they report agrees with what a lookup finds. The free functions
 * at the end hold no state: each call reads and parses the file again.
 */
#include "platform/profile/profile.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/ascii.h"

namespace kv::profile {

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

} // namespace

bool ProfileFile::load(const std::string& path) {
    // Cleared before the open, so a failed load leaves no entries from an earlier file.
    sections_.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::stringstream ss;
    ss << in.rdbuf();
    parse(ss.str());
    return true;
}

void ProfileFile::parse(std::string_view text) {
    sections_.clear();
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    Section* current = nullptr;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        // The last line may lack a newline: npos as the length then takes the rest of the text.
        // Trimming also removes the '\r' of a CRLF ending.
        std::string_view line =
            trim(text.substr(pos, nl == std::string_view::npos ? nl : nl - pos));
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            size_t close = line.find(']');
            // Without a closing bracket the rest of the line is the name; text after a closing
            // bracket is ignored.
            std::string_view name =
                trim(line.substr(1, close == std::string_view::npos ? close : close - 1));
            sections_.push_back({std::string(name), {}});
            // push_back may move the sections, so the pointer is taken anew after each one;
            // nothing else grows the vector while it is in use.
            current = &sections_.back();
            continue;
        }
        size_t eq = line.find('=');
        // Entries before the first section header have no section to go to and are dropped, as are
        // lines without '='.
        if (!current || eq == std::string_view::npos)
            continue;
        std::string_view value = trim(line.substr(eq + 1));
        // Needs two characters, or a lone quote would match itself. Trimming came first, so blanks
        // inside the quotes survive.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        // The split is at the first '=', so "a=b=c" gives key "a" and value "b=c".
        current->entries.push_back({std::string(trim(line.substr(0, eq))), std::string(value)});
    }
}

// The pointer refers into sections_ and is valid only until the next load or parse.
const ProfileFile::Section* ProfileFile::find(std::string_view section) const {
    for (const auto& s : sections_)
        if (kv::ascii_equal_nocase(s.name, section))
            return &s;
    return nullptr;
}

std::optional<std::string> ProfileFile::get(std::string_view section, std::string_view key) const {
    const Section* s = find(section);
    if (!s)
        return std::nullopt;
    for (const auto& e : s->entries)
        if (kv::ascii_equal_nocase(e.key, key))
            return e.value;
    return std::nullopt;
}

std::vector<std::string> ProfileFile::sections() const {
    std::vector<std::string> out;
    for (const auto& s : sections_) {
        bool seen = false;
        for (const auto& o : out)
            seen |= kv::ascii_equal_nocase(o, s.name);
        if (!seen)
            out.push_back(s.name);
    }
    return out;
}

std::vector<std::string> ProfileFile::keys(std::string_view section) const {
    std::vector<std::string> out;
    if (const Section* s = find(section))
        for (const auto& e : s->entries) {
            bool seen = false;
            for (const auto& o : out)
                seen |= kv::ascii_equal_nocase(o, e.key);
            if (!seen)
                out.push_back(e.key);
        }
    return out;
}

std::string read_profile_string(const std::string& path, std::string_view section,
                                std::string_view key, std::string_view def) {
    ProfileFile f;
    if (!f.load(path))
        return std::string(def);
    auto v = f.get(section, key);
    // A key that is present with an empty value yields "", not def.
    return v ? *v : std::string(def);
}

uint32_t GetPrivateProfileStringA(const char* section, const char* key, const char* def, char* buf,
                                  uint32_t size, const char* path) {
    if (!buf || size == 0)
        return 0;
    std::string v = read_profile_string(path ? path : "", section ? section : "", key ? key : "",
                                        def ? def : "");
    // One byte is kept for the terminator; size is not 0 here, so size - 1 cannot wrap.
    size_t n = v.size() < size - 1 ? v.size() : size - 1;
    memcpy(buf, v.data(), n);
    buf[n] = 0;
    return uint32_t(n);
}

uint32_t GetPrivateProfileIntA(const char* section, const char* key, int32_t def,
                               const char* path) {
    std::string v = read_profile_string(path ? path : "", section ? section : "", key ? key : "");
    // "12abc" gives 12 and "x" gives def; "-1" comes back as 4294967295, which a caller casts to
    // int32_t.
    if (v.empty() || !(v[0] == '-' || (v[0] >= '0' && v[0] <= '9')))
        return uint32_t(def);
    return uint32_t(strtol(v.c_str(), nullptr, 10));
}

} // namespace kv::profile
