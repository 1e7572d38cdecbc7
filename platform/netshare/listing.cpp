/*
 * Turns the text printed by Samba's tools into Share records. Both list readers share
 * parse_sections, which walks the text line by line, gathers one section at a time and keeps it
 * only if it has a path and is not the global one. Unknown keys and lines without "=" are skipped,
 * so odd input gives fewer shares, not an error.
 */
#include "platform/netshare/listing.h"

#include "base/ascii.h"

namespace kv::netshare {

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && kv::ascii_is_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && kv::ascii_is_space(s.back()))
        s.remove_suffix(1);
    return s;
}

// Both tools print sections of key/value lines; they differ in the
// separator's spacing only, which trimming absorbs.
std::vector<Share> parse_sections(std::string_view text) {
    std::vector<Share> shares;
    bool in_section = false;
    Share current;
    // Runs at each header and once more after the last line, since no header follows the final
    // section.
    auto finish = [&] {
        if (in_section && !current.path.empty() && !kv::ascii_equal_nocase(current.name, "global"))
            shares.push_back(current);
        current = Share();
    };
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        line = trim(line);
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        if (line.front() == '[') {
            finish();
            // The last bracket closes the name, so "[a]b]" gives "a]b". For "[]" close is 1 and
            // the section is refused; its lines are then ignored until the next header.
            const size_t close = line.rfind(']');
            in_section = close != std::string_view::npos && close > 1;
            if (in_section)
                current.name = std::string(line.substr(1, close - 1));
            continue;
        }
        if (!in_section)
            continue;
        // Only the first "=" separates, so "comment = a=b" keeps "a=b" as its value.
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        const std::string_view key = trim(line.substr(0, eq));
        const std::string_view value = trim(line.substr(eq + 1));
        if (kv::ascii_equal_nocase(key, "path"))
            current.path = std::string(value);
        else if (kv::ascii_equal_nocase(key, "comment"))
            current.remark = std::string(value);
    }
    finish();
    return shares;
}

} // namespace

std::vector<Share> parse_usershare_info(std::string_view text) {
    return parse_sections(text);
}

std::vector<Share> parse_testparm_shares(std::string_view text) {
    return parse_sections(text);
}

// Without a line break the whole text is taken, and empty text gives "".
std::string parse_testparm_parameter(std::string_view text) {
    const size_t nl = text.find('\n');
    return std::string(trim(text.substr(0, nl)));
}

} // namespace kv::netshare
