// One hive of the key store in memory, and its text form: the registry-export
// format ("Windows Registry Editor Version 5.00").
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/registry/value.h"

namespace kv::registry {

// Key and value names compare without regard to ASCII case, as on Windows.
std::string fold_name(std::string_view name);

struct NamedValue {
    std::string name; // as first written; "" is the key's default value
    Value value;
};

// Windows refuses keys nested deeper than this; so does the store, which keeps
// a damaged or hostile file from building a tree too deep to walk.
constexpr size_t kMaxKeyDepth = 512;

struct Node {
    std::string name;               // as first written
    std::vector<NamedValue> values; // in the order they were added; change through put/erase
    std::map<std::string, std::unique_ptr<Node>> children; // by folded name

    Node() = default;
    explicit Node(std::string n) : name(std::move(n)) {}
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    Node(Node&&) = default;
    Node& operator=(Node&&) = default;
    // Frees the subtree without recursion.
    ~Node();

    Node* child(std::string_view name) const;
    Node& child_or_create(std::string_view name);
    const NamedValue* find_value(std::string_view name) const;
    NamedValue* find_value(std::string_view name);
    // Replaces the value of that name, or appends it.
    void put_value(std::string_view name, Value v);
    bool erase_value(std::string_view name);

private:
    std::unordered_map<std::string, size_t> value_index_; // folded name -> position
};

// Splits "A\B\C" into its components. A trailing backslash is allowed; an empty
// component elsewhere, or more than kMaxKeyDepth components, makes the path
// invalid (false).
bool split_key_path(std::string_view path, std::vector<std::string>& out);

struct ParseResult {
    bool ok = true;
    int line = 0; // of the first fault
    std::string message;
};

// Reads the text form into root (which must be empty). root_name is the hive's
// root key as written in section headers ("HKEY_CURRENT_USER"); sections that
// name another root make the text invalid. A UTF-8 or UTF-16LE byte-order mark
// is accepted.
ParseResult parse_hive(std::string_view text, std::string_view root_name, Node& root);

// The text form of the hive: UTF-8, LF line ends, keys in name order.
std::string format_hive(const Node& root, std::string_view root_name);

} // namespace kv::registry
