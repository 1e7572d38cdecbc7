/*
 * Applies a registry script to the key store in two stages. Parser turns the text into a tree of
 * ScriptKey entries under named roots, expanding %NAME% as it goes. Registrar::run then checks the
 * root names, opens each root and hands its entries to register_keys or unregister_keys, which
 * walk the tree recursively. No key is touched until the whole script has been read, so a
 * malformed one changes nothing. A store error during the walk returns at once and leaves the
 * changes already made in place.
 */
#include "platform/com/registrar.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "base/ascii.h"
#include "platform/registry/registry.h"

namespace kv::com {

namespace {

namespace reg = kv::registry;

enum class Flag { none, no_remove, force_remove, remove };

// The type decides which member counts: text for 's', number for 'd'. The other keeps its default
// and is not read.
struct ScriptValue {
    char type = 's'; // 's' or 'd'
    std::string text;
    uint32_t number = 0;
};

struct ScriptKey {
    Flag flag = Flag::none;
    std::string name;
    // Empty when the script gives no default, which differs from = s '' where an empty text is
    // written.
    std::optional<ScriptValue> default_value;
    std::vector<std::pair<std::string, ScriptValue>> values;
    std::vector<ScriptKey> children;
};

struct Token {
    enum Kind { word, quoted, open, close, equals, end } kind;
    std::string text;
};

// A recursive descent parser with one token of lookahead. It keeps a view of the script and a
// reference to the replacement table, so both must outlive it. After a false result the position
// and any partly filled output are of no use.
class Parser {
public:
    Parser(std::string_view text, const std::map<std::string, std::string>& repl)
        : text_(text), repl_(repl) {}

    // Root names are taken as written, without %NAME% replacement. A root that appears twice gives
    // two entries, applied in script order.
    bool parse(std::vector<std::pair<std::string, std::vector<ScriptKey>>>& roots) {
        for (;;) {
            Token t;
            if (!next(t))
                return false;
            if (t.kind == Token::end)
                return true;
            if (t.kind != Token::word)
                return false;
            ScriptKey root;
            // The root's body is read like any key's, but only its children are kept, so a val
            // directly under a root is refused.
            if (!expect(Token::open) || !parse_body(root, 0) || !root.values.empty())
                return false;
            roots.emplace_back(t.text, std::move(root.children));
        }
    }

private:
    static constexpr int kMaxDepth = 64;

    // The entries of a key up to and including its closing brace: values
    // (val NAME = TYPE DATA) and subkeys in any order.
    bool parse_body(ScriptKey& key, int depth) {
        // A root's body has depth 0, so depth 64 still parses and 65 fails. The limit also bounds
        // the recursion of the later walks over the tree.
        if (depth > kMaxDepth)
            return false;
        for (;;) {
            Token t;
            if (!next(t))
                return false;
            if (t.kind == Token::close)
                return true;
            // The end of the script fails here too, so a missing closing brace is malformed.
            if (t.kind != Token::word && t.kind != Token::quoted)
                return false;
            // Only the bare word starts a value. A key that is itself named val has to be quoted.
            if (t.kind == Token::word && t.text == "val") {
                Token name;
                if (!next(name) || (name.kind != Token::word && name.kind != Token::quoted))
                    return false;
                std::string replaced;
                if (!replace(name.text, replaced) || !expect(Token::equals))
                    return false;
                ScriptValue v;
                if (!parse_value(v))
                    return false;
                key.values.emplace_back(replaced, v);
                continue;
            }
            ScriptKey sub;
            // One flag is read per key. In NoRemove ForceRemove X the second word becomes the
            // key's name, and X starts another entry. Quoted flag words are plain names.
            if (t.kind == Token::word &&
                (t.text == "NoRemove" || t.text == "ForceRemove" || t.text == "Delete")) {
                sub.flag = t.text == "NoRemove"      ? Flag::no_remove
                           : t.text == "ForceRemove" ? Flag::force_remove
                                                     : Flag::remove;
                if (!next(t) || (t.kind != Token::word && t.kind != Token::quoted))
                    return false;
            }
            // Checked after replacement, so a replacement holding a path such as a\b cannot turn
            // one entry into two levels.
            if (!replace(t.text, sub.name) || sub.name.empty() ||
                sub.name.find('\\') != std::string::npos)
                return false;
            // The token after a name may already belong to the next entry: in A B { } key A ends
            // without consuming B. It is therefore only looked at, and consumed once it proves to
            // be an equals sign or a brace.
            Token after;
            if (!peek(after))
                return false;
            if (after.kind == Token::equals) {
                next(after);
                ScriptValue v;
                if (!parse_value(v))
                    return false;
                sub.default_value = v;
                if (!peek(after))
                    return false;
            }
            if (after.kind == Token::open) {
                next(after);
                if (!parse_body(sub, depth + 1))
                    return false;
            }
            key.children.push_back(std::move(sub));
        }
    }

    bool parse_value(ScriptValue& v) {
        Token type, data;
        if (!next(type) || type.kind != Token::word || (type.text != "s" && type.text != "d"))
            return false;
        if (!next(data) || (data.kind != Token::quoted && data.kind != Token::word))
            return false;
        v.type = type.text[0];
        std::string text;
        if (!replace(data.text, text))
            return false;
        if (v.type == 's') {
            v.text = text;
            return true;
        }
        // An empty text has to be refused here, as strtoull would stop at its terminator and yield
        // 0.
        if (text.empty())
            return false;
        char* end = nullptr;
        errno = 0;
        // Base 0 takes both 10 and 0x0A as ten. Parsing in 64 bits lets the range check see
        // overflow before narrowing: 4294967295 passes and 4294967296 fails. strtoull would accept
        // a minus sign and wrap the result, so a leading one is refused separately.
        const unsigned long long n = std::strtoull(text.c_str(), &end, 0);
        if (errno != 0 || *end != '\0' || n > 0xFFFFFFFFull || text[0] == '-')
            return false;
        v.number = uint32_t(n);
        return true;
    }

    // Expands one token in a single pass. Inserted text is not scanned again, so a percent sign
    // inside a replacement stays literal. 50%% gives 50%, while a lone percent sign or an unknown
    // name fails. The output is cleared first, so it must not be the input string.
    bool replace(const std::string& in, std::string& out) const {
        out.clear();
        for (size_t i = 0; i < in.size(); ++i) {
            if (in[i] != '%') {
                out += in[i];
                continue;
            }
            const size_t close = in.find('%', i + 1);
            if (close == std::string::npos)
                return false;
            const std::string name = in.substr(i + 1, close - i - 1);
            if (name.empty()) {
                out += '%';
            } else {
                auto it = repl_.find(name);
                if (it == repl_.end())
                    return false;
                out += it->second;
            }
            // Moves to the closing percent sign; the loop's increment then steps past it.
            i = close;
        }
        return true;
    }

    bool expect(Token::Kind kind) {
        Token t;
        return next(t) && t.kind == kind;
    }

    // The position is the parser's only changing state, so restoring it undoes the read, even a
    // failed one.
    bool peek(Token& t) {
        const size_t save = pos_;
        const bool ok = next(t);
        pos_ = save;
        return ok;
    }

    // The end of input is a successful token of kind end, returned again on every further call. A
    // quote left open gives false.
    bool next(Token& t) {
        while (pos_ < text_.size() && kv::ascii_is_space(text_[pos_]))
            ++pos_;
        t.text.clear();
        if (pos_ >= text_.size()) {
            t.kind = Token::end;
            return true;
        }
        const char c = text_[pos_];
        // A brace either opens a body or starts a GUID, so the GUID form is tried first. It has 38
        // characters: 32 digits, 4 hyphens and 2 braces. Near the end of the script substr returns
        // fewer, which does not parse.
        if (c == '{' && parse_guid(text_.substr(pos_, 38))) {
            t.kind = Token::word;
            t.text = std::string(text_.substr(pos_, 38));
            pos_ += 38;
            return true;
        }
        if (c == '{' || c == '}' || c == '=') {
            ++pos_;
            t.kind = c == '{' ? Token::open : c == '}' ? Token::close : Token::equals;
            return true;
        }
        if (c == '\'') {
            ++pos_;
            t.kind = Token::quoted;
            for (;;) {
                if (pos_ >= text_.size())
                    return false;
                if (text_[pos_] == '\'') {
                    // A doubled quote is tested before the closing one, so 'it''s' reads as it's.
                    if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
                        t.text += '\'';
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    return true;
                }
                t.text += text_[pos_++];
            }
        }
        return word(t);
    }

    // Stops before a delimiter without consuming it, so AppID= gives a word and then an equals
    // token. A percent sign is an ordinary character here, and replacement happens later.
    bool word(Token& t) {
        t.kind = Token::word;
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (kv::ascii_is_space(c) || c == '=' || c == '\'' || c == '{' || c == '}')
                break;
            t.text += c;
            ++pos_;
        }
        return !t.text.empty();
    }

    std::string_view text_;
    const std::map<std::string, std::string>& repl_;
    size_t pos_ = 0;
};

reg::Value to_value(const ScriptValue& v) {
    return v.type == 'd' ? reg::Value::dword(v.number) : reg::Value::string(v.text);
}

HRESULT from_store(int32_t error) {
    return HRESULT_FROM_WIN32(uint32_t(error));
}

// Creates parents before children, since each child is made through its parent's open key.
HRESULT register_keys(const reg::Key& parent, const std::vector<ScriptKey>& keys) {
    for (const ScriptKey& k : keys) {
        // ForceRemove clears the old tree so that stale values and subkeys do not survive. A key
        // that is not there counts as deleted.
        if (k.flag == Flag::force_remove || k.flag == Flag::remove) {
            const int32_t e = parent.delete_tree(k.name);
            if (e != 0 && e != reg::kFileNotFound)
                return from_store(e);
            // Anything a Delete entry has in its body is parsed but not applied.
            if (k.flag == Flag::remove)
                continue;
        }
        reg::Key key;
        if (int32_t e = parent.create_subkey(k.name, key); e != 0)
            return from_store(e);
        // The empty name addresses the key's default value.
        if (k.default_value)
            if (int32_t e = key.set("", to_value(*k.default_value)); e != 0)
                return from_store(e);
        for (const auto& [name, value] : k.values)
            if (int32_t e = key.set(name, to_value(value)); e != 0)
                return from_store(e);
        if (HRESULT hr = register_keys(key, k.children); FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Works from the leaves up: the named subkeys go first, so that a key holding nothing else can
// then be recognised as empty. Delete entries are skipped because registering created nothing for
// them. Missing keys and values are not errors, so a partly removed registration can still be
// finished.
HRESULT unregister_keys(const reg::Key& parent, const std::vector<ScriptKey>& keys) {
    for (const ScriptKey& k : keys) {
        if (k.flag == Flag::remove)
            continue;
        reg::Key key;
        int32_t e = parent.open_subkey(k.name, key);
        if (e == reg::kFileNotFound)
            continue;
        if (e != 0)
            return from_store(e);
        if (HRESULT hr = unregister_keys(key, k.children); FAILED(hr))
            return hr;
        std::vector<std::string> left;
        // Listed only after the recursion, so what is left are subkeys the script does not name,
        // or named ones that had to stay.
        if (int32_t e2 = key.subkey_names(left); e2 != 0)
            return from_store(e2);
        // Only subkeys hold a key back. Values the script does not name go with the key.
        if (k.flag != Flag::no_remove && left.empty()) {
            if (int32_t e2 = parent.delete_tree(k.name); e2 != 0 && e2 != reg::kFileNotFound)
                return from_store(e2);
            continue;
        }
        // Reached by a key without NoRemove that subkeys keep alive; it still loses the default
        // the script gave it.
        if (k.flag != Flag::no_remove && k.default_value) {
            const int32_t e2 = key.delete_value("");
            if (e2 != 0 && e2 != reg::kFileNotFound)
                return from_store(e2);
        }
        for (const auto& [name, value] : k.values) {
            const int32_t e2 = key.delete_value(name);
            if (e2 != 0 && e2 != reg::kFileNotFound)
                return from_store(e2);
        }
    }
    return S_OK;
}

bool is_classes_root(const std::string& name) {
    return name == "HKCR" || name == "HKEY_CLASSES_ROOT";
}

// The comparison is exact, so lower-case root names are refused.
bool known_root(const std::string& name) {
    return is_classes_root(name) || name == "HKLM" || name == "HKEY_LOCAL_MACHINE" ||
           name == "HKCU" || name == "HKEY_CURRENT_USER";
}

// The root key of a script; HKCR is opened (or, to register, created) as
// the machine's Software\Classes. A key store error, or kFileNotFound for an
// HKCR that is not there to unregister from.
int32_t open_root(const std::string& name, bool create, reg::Key& out) {
    if (is_classes_root(name))
        return create ? reg::create_key(reg::Hive::local_machine, "Software\\Classes", out)
                      : reg::open_key(reg::Hive::local_machine, "Software\\Classes", out);
    // run has already refused unknown names, so whatever is not the current user's root here is
    // the local machine's.
    out = reg::root_key(name == "HKCU" || name == "HKEY_CURRENT_USER" ? reg::Hive::current_user
                                                                      : reg::Hive::local_machine);
    return 0;
}

} // namespace

HRESULT Registrar::run(std::string_view script, bool do_register) const {
    std::vector<std::pair<std::string, std::vector<ScriptKey>>> roots;
    Parser parser(script, replacements_);
    if (!parser.parse(roots))
        return DISP_E_EXCEPTION;
    // All names are checked before the first root is opened, so a bad second root does not leave
    // the first one applied.
    for (const auto& root : roots)
        if (!known_root(root.first))
            return DISP_E_EXCEPTION;
    for (const auto& [root_name, keys] : roots) {
        reg::Key root;
        const int32_t e = open_root(root_name, do_register, root);
        if (!do_register && e == reg::kFileNotFound)
            continue; // nothing was registered there
        if (e != 0)
            return from_store(e);
        if (HRESULT hr = do_register ? register_keys(root, keys) : unregister_keys(root, keys);
            FAILED(hr))
            return hr;
    }
    return S_OK;
}

} // namespace kv::com
