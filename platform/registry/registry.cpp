/*
 * Turns operations on keys and values into reads and changes of a whole hive. A Key holds only a
 * hive and a list of path components, so each operation that needs the stored data looks its node
 * up again from the root, through read_node or change_node. A change callback reports through its
 * modified flag whether the hive has to be written, and leaves it unset when it finds nothing to
 * do. Creating a key tries a plain open first and takes the changing path only when that fails.
 */
#include "platform/registry/registry.h"

namespace kv::registry {

namespace {

// An empty path gives the root itself, which is why root keys need no special case. The const_cast
// lets one walk serve both sides; read_node is given a const tree and must not modify it through
// the result.
Node* find_node(const Node& root, const std::vector<std::string>& path) {
    Node* n = const_cast<Node*>(&root);
    for (const auto& p : path) {
        n = n->child(p);
        if (!n)
            return nullptr;
    }
    return n;
}

std::vector<std::string> joined(const std::vector<std::string>& base,
                                const std::vector<std::string>& sub) {
    std::vector<std::string> out = base;
    out.insert(out.end(), sub.begin(), sub.end());
    return out;
}

// Runs read on the key's node; kKeyDeleted when the key is gone.
template <class F> int32_t read_node(Hive h, const std::vector<std::string>& path, F&& read) {
    // The callback given to read_hive returns nothing, so its result travels out through inner. An
    // error of the store itself wins, because then inner says nothing about the key.
    int32_t inner = kSuccess;
    int32_t r = read_hive(h, [&](const Node& root) {
        Node* n = find_node(root, path);
        inner = n ? read(*n) : kKeyDeleted;
    });
    return r != kSuccess ? r : inner;
}

// A missing node returns kKeyDeleted with modified unset, so a change to a deleted key neither
// writes the hive nor brings the key back.
template <class F> int32_t change_node(Hive h, const std::vector<std::string>& path, F&& change) {
    return change_hive(h, [&](Node& root, bool& modified) -> int32_t {
        Node* n = find_node(root, path);
        if (!n)
            return kKeyDeleted;
        return change(*n, modified);
    });
}

} // namespace

std::string Key::path() const {
    std::string out;
    for (const auto& p : path_) {
        if (!out.empty())
            out.push_back('\\');
        out += p;
    }
    return out;
}

// Builds the key without reading the file, so it succeeds even when the hive is damaged or does
// not exist yet.
Key root_key(Hive h) {
    return Key(h, {});
}

int32_t open_key(Hive h, std::string_view path, Key& out) {
    return root_key(h).open_subkey(path, out);
}

int32_t create_key(Hive h, std::string_view path, Key& out, bool* created) {
    return root_key(h).create_subkey(path, out, created);
}

int32_t Key::open_subkey(std::string_view sub, Key& out) const {
    if (!valid_)
        return kInvalidHandle;
    std::vector<std::string> parts;
    if (!split_key_path(sub, parts))
        return kBadPathname;
    std::vector<std::string> full = joined(path_, parts);
    // Starting from this key's own node separates two failures: kKeyDeleted when this key is gone,
    // kFileNotFound when only something below it is missing. create_subkey creates on the second
    // but not on the first.
    int32_t r = read_node(hive_, path_, [&](const Node& n) -> int32_t {
        const Node* c = &n;
        // Collects the names as they are stored, so opening "SOFTWARE\app" can give a key whose
        // path reads "Software\App".
        std::vector<std::string> actual = path_;
        for (const auto& p : parts) {
            c = c->child(p);
            if (!c)
                return kFileNotFound;
            actual.push_back(c->name);
        }
        full = std::move(actual);
        return kSuccess;
    });
    // Assigned only on success; after a failure the caller's key is what it was before.
    if (r == kSuccess)
        out = Key(hive_, std::move(full));
    return r;
}

int32_t Key::create_subkey(std::string_view sub, Key& out, bool* created) const {
    if (!valid_)
        return kInvalidHandle;
    std::vector<std::string> parts;
    // Depth counts from the hive's root, not from this key: a key already at kMaxKeyDepth can have
    // no subkey at all.
    if (!split_key_path(sub, parts) || path_.size() + parts.size() > kMaxKeyDepth)
        return kBadPathname;
    bool made = false;
    std::vector<std::string> full;
    // Existing keys are opened without touching the file.
    int32_t r = open_subkey(sub, out);
    // A damaged hive is kept aside by the change, which then starts afresh.
    if (r == kFileNotFound || r == kBadDb) {
        // The hive is read again under the lock, so another process may have made some of these
        // keys since the open failed. After a damaged hive the tree is empty: a root key still
        // finds its node, while a key with a path gets kKeyDeleted.
        r = change_node(hive_, path_, [&](Node& n, bool& modified) -> int32_t {
            Node* c = &n;
            full = path_;
            for (const auto& p : parts) {
                // Must be asked before child_or_create, after which a new key looks like an old
                // one. When every part exists by now, modified stays false and made reports that
                // nothing was created.
                if (!c->child(p))
                    made = modified = true;
                c = &c->child_or_create(p);
                full.push_back(c->name);
            }
            return kSuccess;
        });
        if (r == kSuccess)
            out = Key(hive_, std::move(full));
    }
    if (created)
        *created = r == kSuccess && made;
    return r;
}

int32_t Key::query(std::string_view name, Value& out) const {
    if (!valid_)
        return kInvalidHandle;
    return read_node(hive_, path_, [&](const Node& n) -> int32_t {
        const NamedValue* nv = n.find_value(name);
        if (!nv)
            return kFileNotFound;
        out = nv->value;
        return kSuccess;
    });
}

int32_t Key::set(std::string_view name, const Value& v) const {
    if (!valid_)
        return kInvalidHandle;
    return change_node(hive_, path_, [&](Node& n, bool& modified) -> int32_t {
        const NamedValue* old = n.find_value(name);
        // Setting an equal value again succeeds without rewriting the file.
        if (old && old->value == v)
            return kSuccess;
        n.put_value(name, v);
        modified = true;
        return kSuccess;
    });
}

int32_t Key::delete_value(std::string_view name) const {
    if (!valid_)
        return kInvalidHandle;
    return change_node(hive_, path_, [&](Node& n, bool& modified) -> int32_t {
        if (!n.erase_value(name))
            return kFileNotFound;
        modified = true;
        return kSuccess;
    });
}

namespace {

int32_t delete_below(Hive h, const std::vector<std::string>& base, std::string_view sub,
                     bool whole_tree) {
    std::vector<std::string> parts;
    // An empty path is refused, so a key cannot delete itself and a hive's root cannot be deleted.
    if (!split_key_path(sub, parts) || parts.empty())
        return kBadPathname;
    return change_node(h, base, [&](Node& n, bool& modified) -> int32_t {
        Node* parent = &n;
        // Stops one short of the last part, because the entry is erased from its parent's map. For
        // "A\B\C" the loop ends at B, and C is then looked up among B's children.
        for (size_t i = 0; i + 1 < parts.size(); ++i) {
            parent = parent->child(parts[i]);
            if (!parent)
                return kFileNotFound;
        }
        auto it = parent->children.find(fold_name(parts.back()));
        if (it == parent->children.end())
            return kFileNotFound;
        // Only subkeys block the deletion; values in the key go with it.
        if (!whole_tree && !it->second->children.empty())
            return kAccessDenied;
        parent->children.erase(it);
        modified = true;
        return kSuccess;
    });
}

} // namespace

int32_t Key::delete_subkey(std::string_view sub) const {
    if (!valid_)
        return kInvalidHandle;
    return delete_below(hive_, path_, sub, false);
}

int32_t Key::delete_tree(std::string_view sub) const {
    if (!valid_)
        return kInvalidHandle;
    return delete_below(hive_, path_, sub, true);
}

int32_t Key::subkey_names(std::vector<std::string>& out) const {
    out.clear();
    if (!valid_)
        return kInvalidHandle;
    return read_node(hive_, path_, [&](const Node& n) -> int32_t {
        // The map is ordered by folded name, so the case of a name does not affect its place; the
        // name handed out is the stored one.
        for (const auto& [folded, child] : n.children)
            out.push_back(child->name);
        return kSuccess;
    });
}

int32_t Key::values(std::vector<NamedValue>& out) const {
    out.clear();
    if (!valid_)
        return kInvalidHandle;
    return read_node(hive_, path_, [&](const Node& n) -> int32_t {
        out = n.values;
        return kSuccess;
    });
}

std::optional<std::string> Key::query_string(std::string_view name) const {
    Value v;
    // A missing value, a deleted key and an unreadable hive all give nullopt here. Callers that
    // must tell them apart use query.
    if (query(name, v) != kSuccess)
        return std::nullopt;
    return v.as_string();
}

std::optional<uint32_t> Key::query_dword(std::string_view name) const {
    Value v;
    if (query(name, v) != kSuccess)
        return std::nullopt;
    return v.as_dword();
}

} // namespace kv::registry
