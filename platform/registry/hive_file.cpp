/*
 * Turns the text of a registry export into a tree of keys and values and writes such a tree back
 * as text. Reading works line by line: a section line picks or creates the current node, and the
 * value lines after it change that node. Writing walks the tree with an explicit stack and emits
 * one section per key that needs one. String data is held as UTF-8 in memory but appears as
 * UTF-16LE bytes in the hex form, so both directions convert through the same helpers. Lookups go
 * by folded name, while the first spelling is kept for output.
 */
#include "platform/registry/hive_file.h"

#include <algorithm>
#include <cstdio>

#include "base/ascii.h"
#include "base/utf16.h"

namespace kv::registry {

namespace {

// The reader compares the first significant line with this text exactly, case included, and the
// writer starts with it, so both must keep sharing one constant.
constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";

// UTF-16LE bytes (NUL units included, an odd last byte left out) to UTF-8.
std::string utf16le_to_utf8(const uint8_t* p, size_t n) {
    std::u16string units(n / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = char16_t(p[2 * i] | p[2 * i + 1] << 8);
    return kv::utf16_to_utf8(units);
}

// UTF-8 (NUL bytes included) to UTF-16LE bytes.
std::vector<uint8_t> utf8_to_utf16le(const uint8_t* p, size_t n) {
    const std::u16string units =
        kv::utf8_to_utf16(std::string_view(reinterpret_cast<const char*>(p), n));
    std::vector<uint8_t> out;
    out.reserve(2 * units.size());
    for (char16_t u : units) {
        out.push_back(uint8_t(u));
        out.push_back(uint8_t(u >> 8));
    }
    return out;
}

// The reader and the writer must both ask this one function. If they disagreed on a type, its hex
// bytes would be converted in one direction only and change on each round trip.
bool uses_utf16_in_file(uint32_t type) {
    return type == uint32_t(ValueType::sz) || type == uint32_t(ValueType::expand_sz) ||
           type == uint32_t(ValueType::multi_sz);
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    // Lines are cut at LF only, so the CR of a CRLF file is still at the end here and has to go
    // with the blanks.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Gives -1 for anything but a hex digit; callers test for that before shifting the result into a
// number.
int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = kv::ascii_to_lower(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Reads a quoted string starting at s[pos] == '"'. Only \\ and \" are escapes,
// as in files that the Windows registry editor writes and reads; any other
// backslash stays as it is, so hand-written paths survive.
bool read_quoted(std::string_view s, size_t& pos, std::string& out) {
    if (pos >= s.size() || s[pos] != '"')
        return false;
    ++pos;
    while (pos < s.size()) {
        char c = s[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        // Because \" is an escape, text such as "C:\dir\" never finds its closing quote and is
        // refused. On failure, pos and out have already moved, so callers must drop both.
        if (c == '\\' && pos + 1 < s.size() && (s[pos + 1] == '\\' || s[pos + 1] == '"')) {
            out.push_back(s[pos + 1]);
            pos += 2;
            continue;
        }
        out.push_back(c);
        ++pos;
    }
    return false;
}

// Appends comma-separated pairs of hex digits to out. Blanks may stand around a pair but not
// inside it, and each byte needs exactly two digits: "0a, ff," gives two bytes, while "a,ff"
// fails. Empty text is valid and means a value with no data, which the writer also produces.
bool parse_hex_bytes(std::string_view s, std::vector<uint8_t>& out) {
    s = trim(s);
    if (s.empty())
        return true;
    size_t pos = 0;
    while (true) {
        while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t'))
            ++pos;
        if (pos + 2 > s.size())
            return false;
        int hi = hex_digit(s[pos]), lo = hex_digit(s[pos + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out.push_back(uint8_t(hi << 4 | lo));
        pos += 2;
        while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t'))
            ++pos;
        if (pos == s.size())
            return true;
        if (s[pos] != ',')
            return false;
        ++pos;
        if (trim(s.substr(pos)).empty())
            return true; // a trailing comma, as some tools write
    }
}

// The data part after '=': fills v, or sets erase for "-".
bool parse_data(std::string_view data, Value& v, bool& erase, std::string& err) {
    data = trim(data);
    erase = false;
    if (data == "-") {
        erase = true;
        return true;
    }
    if (!data.empty() && data.front() == '"') {
        size_t pos = 0;
        std::string text;
        // Only blanks may follow the closing quote; other trailing text makes the whole value
        // malformed.
        if (!read_quoted(data, pos, text) || !trim(data.substr(pos)).empty()) {
            err = "malformed string value";
            return false;
        }
        v = Value::string(text);
        return true;
    }
    if (kv::ascii_starts_with_nocase(data, "dword:")) {
        std::string_view h = trim(data.substr(6));
        // At most eight digits, so the shifts below cannot push bits out of the 32-bit number.
        // Fewer are accepted: "dword:1f" is 31.
        if (h.empty() || h.size() > 8) {
            err = "malformed dword value";
            return false;
        }
        uint32_t x = 0;
        for (char c : h) {
            int d = hex_digit(c);
            if (d < 0) {
                err = "malformed dword value";
                return false;
            }
            x = x << 4 | uint32_t(d);
        }
        v = Value::dword(x);
        return true;
    }
    uint32_t type = uint32_t(ValueType::binary);
    std::string_view rest;
    if (kv::ascii_starts_with_nocase(data, "hex:")) {
        rest = data.substr(4);
    } else if (kv::ascii_starts_with_nocase(data, "hex(")) {
        size_t close = data.find("):");
        // The digits start at index 4, just after "hex(". A close of 4 means there are none, and
        // 12 means eight, the most a 32-bit type can hold. For "hex(2):" close is 5.
        if (close == std::string_view::npos || close == 4 || close > 12) {
            err = "malformed hex type";
            return false;
        }
        type = 0;
        for (char c : data.substr(4, close - 4)) {
            int d = hex_digit(c);
            if (d < 0) {
                err = "malformed hex type";
                return false;
            }
            type = type << 4 | uint32_t(d);
        }
        rest = data.substr(close + 2);
    } else {
        err = "unknown value data";
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!parse_hex_bytes(rest, bytes)) {
        err = "malformed hex bytes";
        return false;
    }
    if (uses_utf16_in_file(type)) {
        // The conversion below would silently drop an odd last byte, so such data is refused
        // first.
        if (bytes.size() % 2) {
            err = "odd number of bytes in a UTF-16 string";
            return false;
        }
        std::string text = utf16le_to_utf8(bytes.data(), bytes.size());
        v = Value::raw(type, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    } else {
        v.type = type;
        v.bytes = std::move(bytes);
    }
    return true;
}

// The inverse of read_quoted: each backslash and quote gets a backslash before it, so C:\a is
// written as "C:\\a" and reads back unchanged.
std::string quote(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '\\' || c == '"')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// A REG_SZ goes in quotes when its text survives the quoted form: one
// terminating NUL, no line breaks, valid UTF-8 (checked by the round trip).
bool fits_quoted(const Value& v) {
    const auto& b = v.bytes;
    // The quoted form implies one terminating NUL. A string stored without it must go out as hex,
    // or reading it back would not give the same bytes.
    if (b.empty() || b.back() != 0)
        return false;
    for (size_t i = 0; i + 1 < b.size(); ++i)
        if (b[i] == 0 || b[i] == '\n' || b[i] == '\r')
            return false;
    std::vector<uint8_t> u16 = utf8_to_utf16le(b.data(), b.size());
    return utf16le_to_utf8(u16.data(), u16.size()) ==
           std::string_view(reinterpret_cast<const char*>(b.data()), b.size());
}

void format_hex(std::string& out, size_t prefix_len, const std::vector<uint8_t>& bytes) {
    // Wrapped like the registry editor: lines of at most 80 characters, a
    // trailing ",\" and two spaces before the continuation.
    size_t col = prefix_len;
    char buf[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        snprintf(buf, sizeof buf, "%02x", bytes[i]);
        out += buf;
        col += 2;
        if (i + 1 < bytes.size()) {
            out.push_back(',');
            ++col;
            // Another byte and its comma take three columns and the backslash one, so 76 is the
            // last column from which a further byte still fits in 80. After an 8-character prefix
            // such as "a"=hex: the count reaches 77 at the 23rd byte, and the line breaks there.
            // Continuation lines start at column 2 and hold 25 bytes.
            if (col > 76) {
                out += "\\\n  ";
                col = 2;
            }
        }
    }
}

// Picks the most readable form that loses nothing: quoted text, then dword, then hex with the type
// number in brackets unless it is plain binary. A string that fails fits_quoted ends up as hex(1),
// with its bytes in UTF-16LE.
void format_value(std::string& out, const NamedValue& nv) {
    std::string line = nv.name.empty() ? std::string("@") : quote(nv.name);
    line.push_back('=');
    const Value& v = nv.value;
    if (v.type == uint32_t(ValueType::sz) && fits_quoted(v)) {
        line += quote(
            std::string_view(reinterpret_cast<const char*>(v.bytes.data()), v.bytes.size() - 1));
        out += line;
    } else if (auto d = v.as_dword()) {
        char buf[20];
        snprintf(buf, sizeof buf, "dword:%08x", *d);
        out += line + buf;
    } else {
        if (v.type == uint32_t(ValueType::binary)) {
            line += "hex:";
        } else {
            char buf[24];
            snprintf(buf, sizeof buf, "hex(%x):", v.type);
            line += buf;
        }
        out += line;
        // The length of the line so far is passed on so that the first wrap counts the name and
        // the type prefix too.
        if (uses_utf16_in_file(v.type))
            format_hex(out, line.size(), utf8_to_utf16le(v.bytes.data(), v.bytes.size()));
        else
            format_hex(out, line.size(), v.bytes);
    }
    out.push_back('\n');
}

// Writes keys depth first in name order without recursion. A key gets a section
// when it has values or no subkeys: a subkey's section creates its parents, so
// empty keys on the way need none, and a deep chain is not written once per
// level.
void format_tree(std::string& out, const Node& root, const std::string& root_name) {
    auto section = [&out](const Node& n, const std::string& path) {
        out += "[" + path + "]\n";
        for (const auto& nv : n.values)
            format_value(out, nv);
        out.push_back('\n');
    };
    if (!root.values.empty())
        section(root, root_name);
    // One path string, cut back to the parent's length before each key, keeps
    // a deep tree linear in its size.
    struct Pending {
        const Node* node;
        // Length of the path up to and including the parent; everything after it belongs to keys
        // already written.
        size_t parent_length;
    };
    std::string path = root_name;
    std::vector<Pending> stack;
    auto push_children = [&stack](const Node& n, size_t length) {
        // Pushed in reverse so that the first name is popped first. With children a (holding x)
        // and b, the order written is a, a\x, b.
        for (auto it = n.children.rbegin(); it != n.children.rend(); ++it)
            stack.push_back({it->second.get(), length});
    };
    push_children(root, path.size());
    while (!stack.empty()) {
        Pending p = stack.back();
        stack.pop_back();
        // After R\a\x, the entry for b carries length 1, so the path is cut to R and becomes R\b.
        path.resize(p.parent_length);
        path += '\\';
        path += p.node->name;
        if (!p.node->values.empty() || p.node->children.empty())
            section(*p.node, path);
        push_children(*p.node, path.size());
    }
}

} // namespace

// Every key of the children map and the value index must come from here, and every lookup must
// fold the same way. The folded names also decide the order in which keys are written.
std::string fold_name(std::string_view name) {
    return kv::ascii_lower(name);
}

Node::~Node() {
    // Destroying nested unique_ptrs would use stack for each level of the tree. Moving the
    // children into this list first means each node is destroyed with no children left, so its own
    // destructor ends at once.
    std::vector<std::unique_ptr<Node>> pending;
    for (auto& entry : children)
        pending.push_back(std::move(entry.second));
    children.clear();
    while (!pending.empty()) {
        std::unique_ptr<Node> n = std::move(pending.back());
        pending.pop_back();
        for (auto& entry : n->children)
            pending.push_back(std::move(entry.second));
        n->children.clear();
    }
}

Node* Node::child(std::string_view n) const {
    auto it = children.find(fold_name(n));
    return it == children.end() ? nullptr : it->second.get();
}

Node& Node::child_or_create(std::string_view n) {
    // The map key is folded but the node keeps the spelling of its first use; a later call with
    // other letter case returns the same node and leaves its name alone.
    auto& slot = children[fold_name(n)];
    if (!slot)
        slot = std::make_unique<Node>(std::string(n));
    return *slot;
}

// The pointer leads into the values vector, so adding or erasing a value can leave it dangling.
const NamedValue* Node::find_value(std::string_view n) const {
    auto it = value_index_.find(fold_name(n));
    return it == value_index_.end() ? nullptr : &values[it->second];
}

// Callers may change the value through the result but not the name, since value_index_ would still
// hold the old one.
NamedValue* Node::find_value(std::string_view n) {
    return const_cast<NamedValue*>(static_cast<const Node*>(this)->find_value(n));
}

void Node::put_value(std::string_view n, Value v) {
    // values.size() is the position a new entry is about to take. When the name exists, emplace
    // changes nothing and the old position is used, so an overwritten value keeps its place and
    // its first spelling.
    auto [it, added] = value_index_.emplace(fold_name(n), values.size());
    if (added)
        values.push_back({std::string(n), std::move(v)});
    else
        values[it->second].value = std::move(v);
}

bool Node::erase_value(std::string_view n) {
    auto it = value_index_.find(fold_name(n));
    if (it == value_index_.end())
        return false;
    values.erase(values.begin() + ptrdiff_t(it->second));
    // Values behind the erased one move down a place, so the stored positions are stale. Erasing a
    // from a, b, c leaves b at 0 and c at 1. The rebuild makes each erase linear in the number of
    // values.
    value_index_.clear();
    for (size_t i = 0; i < values.size(); ++i)
        value_index_.emplace(fold_name(values[i].name), i);
    return true;
}

bool split_key_path(std::string_view path, std::vector<std::string>& out) {
    out.clear();
    if (path.empty())
        return true;
    if (path.back() == '\\')
        path.remove_suffix(1);
    size_t start = 0;
    while (true) {
        size_t end = path.find('\\', start);
        std::string_view part =
            path.substr(start, end == std::string_view::npos ? end : end - start);
        if (part.empty() || out.size() >= kMaxKeyDepth)
            return false;
        out.emplace_back(part);
        if (end == std::string_view::npos)
            return true;
        start = end + 1;
    }
}

// Stops at the first fault and reports its line. Sections read before it stay in root, so after a
// failure the caller has to discard the tree.
ParseResult parse_hive(std::string_view raw, std::string_view root_name, Node& root) {
    ParseResult r;
    // raw and the line views point into this string after a conversion, so it must live as long as
    // the loop.
    std::string converted;
    if (raw.size() >= 2 && uint8_t(raw[0]) == 0xFF && uint8_t(raw[1]) == 0xFE) {
        converted =
            utf16le_to_utf8(reinterpret_cast<const uint8_t*>(raw.data()) + 2, raw.size() - 2);
        raw = converted;
    } else if (raw.size() >= 3 && raw.substr(0, 3) == "\xEF\xBB\xBF") {
        // Left in place, the mark would become part of the first line and the header comparison
        // would fail.
        raw.remove_prefix(3);
    }
    auto fail = [&](int line, std::string msg) {
        r.ok = false;
        r.line = line;
        r.message = std::move(msg);
        return r;
    };

    bool header_seen = false;
    Node* current = nullptr;
    size_t pos = 0;
    int lineno = 0;
    while (pos < raw.size()) {
        size_t nl = raw.find('\n', pos);
        std::string_view line = raw.substr(pos, nl == std::string_view::npos ? nl : nl - pos);
        pos = nl == std::string_view::npos ? raw.size() : nl + 1;
        ++lineno;
        // Joining continued lines advances lineno, so faults are reported at the line where the
        // entry began.
        int first_line = lineno;
        std::string joined;
        line = trim(line);
        // Hex data continues on the next line after a trailing backslash.
        if (!line.empty() && line.back() == '\\' && line.front() != '[') {
            joined.assign(line.substr(0, line.size() - 1));
            while (pos < raw.size()) {
                size_t nl2 = raw.find('\n', pos);
                std::string_view next =
                    trim(raw.substr(pos, nl2 == std::string_view::npos ? nl2 : nl2 - pos));
                pos = nl2 == std::string_view::npos ? raw.size() : nl2 + 1;
                ++lineno;
                bool more = !next.empty() && next.back() == '\\';
                joined.append(more ? next.substr(0, next.size() - 1) : next);
                if (!more)
                    break;
            }
            // The view now refers to joined, which is why that string is declared outside this
            // block.
            line = joined;
        }
        if (line.empty() || line.front() == ';')
            continue;
        // Comments and blank lines may come before the header, nothing else may.
        if (!header_seen) {
            if (line != kHeader)
                return fail(first_line, "missing header \"" + std::string(kHeader) + "\"");
            header_seen = true;
            continue;
        }
        if (line.front() == '[') {
            if (line.back() != ']')
                return fail(first_line, "malformed key line");
            std::string_view path = line.substr(1, line.size() - 2);
            bool remove = !path.empty() && path.front() == '-';
            if (remove)
                path.remove_prefix(1);
            std::string_view rootpart = path.substr(0, path.find('\\'));
            if (fold_name(rootpart) != fold_name(root_name))
                return fail(first_line, "key outside " + std::string(root_name));
            std::vector<std::string> parts;
            if (!split_key_path(
                    path.substr(rootpart.size()).substr(path.size() > rootpart.size() ? 1 : 0),
                    parts))
                return fail(first_line,
                            size_t(std::count(path.begin(), path.end(), '\\')) > kMaxKeyDepth
                                ? "key nested deeper than " + std::to_string(kMaxKeyDepth) +
                                      " levels"
                                : std::string("malformed key path"));
            if (remove) {
                // Clearing this keeps later value lines from reaching a node that may just have
                // been freed; they fail as values outside a key until the next section.
                current = nullptr;
                Node* parent = &root;
                // Stops at the parent of the key to remove. If a key on the way does not exist,
                // parent becomes null and the section has no effect.
                for (size_t i = 0; parent && i + 1 < parts.size(); ++i)
                    parent = parent->child(parts[i]);
                if (parent && !parts.empty())
                    parent->children.erase(fold_name(parts.back()));
                continue;
            }
            current = &root;
            // Missing parents are created on the way. A section that names an existing key
            // continues it, so repeated sections merge and the later value of a name wins.
            for (const auto& p : parts)
                current = &current->child_or_create(p);
            continue;
        }
        if (!current)
            return fail(first_line, "value outside a key");
        std::string name;
        size_t p = 0;
        // The name stays empty for @, which is how the default value is stored; a quoted empty
        // name means the same value.
        if (line.front() == '@') {
            p = 1;
        } else if (!read_quoted(line, p, name)) {
            return fail(first_line, "malformed value name");
        }
        std::string_view after = trim(line.substr(p));
        if (after.empty() || after.front() != '=')
            return fail(first_line, "missing '=' after the value name");
        Value v;
        bool erase = false;
        std::string err;
        if (!parse_data(after.substr(1), v, erase, err))
            return fail(first_line, err);
        if (erase)
            current->erase_value(name);
        else
            current->put_value(name, std::move(v));
    }
    return r; // an empty text is an empty hive
}

// A hive with no keys or values yields only the header and a blank line, which parse_hive accepts.
std::string format_hive(const Node& root, std::string_view root_name) {
    std::string out(kHeader);
    out += "\n\n";
    format_tree(out, root, std::string(root_name));
    return out;
}

} // namespace kv::registry
