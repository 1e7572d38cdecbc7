// kv-reg set KEY NAME VALUE: adds one string value to the key store, creating
// the key where it is missing, and leaves every other key and value of the
// hive as it was (the store's own writer: lock, read again, replace).
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "base/program_options.h"
#include "platform/registry/registry.h"

namespace {

namespace reg = kv::registry;

// The text lists every exit code main can return: 0, 1 and 64. It has to change together with the
// return statements there, because scripts depend on the numbers.
const char kUsage[] =
    "usage: kv-reg set [--] KEY NAME VALUE\n"
    "       kv-reg --help | --version\n"
    "\n"
    "Sets the string value NAME of KEY to VALUE in the key store, creating the key\n"
    "when it is missing; the hive's other keys and values stay. KEY begins with its\n"
    "hive: HKEY_LOCAL_MACHINE (or HKLM) for the machine's store, HKEY_CURRENT_USER\n"
    "(or HKCU) for the user's, as in \"HKLM\\Software\\Kelo Vekar\\TWAIN\\SANE Source\".\n"
    "Exit codes: 0 done, 1 the store could not be written, 64 usage error.\n";

int usage_error(const std::string& problem) {
    return kv::UsageError("kv-reg", problem, kUsage);
}

// The hive a key names by its first component, and the path below it.
bool split_hive(std::string_view key, reg::Hive& hive, std::string& path) {
    // The long and short spellings of a root lead to the same hive, so nothing after this table
    // needs to know which one was typed.
    static const struct {
        std::string_view root;
        reg::Hive hive;
    } roots[] = {
        {"HKEY_LOCAL_MACHINE", reg::Hive::local_machine},
        {"HKLM", reg::Hive::local_machine},
        {"HKEY_CURRENT_USER", reg::Hive::current_user},
        {"HKCU", reg::Hive::current_user},
    };
    for (const auto& r : roots) {
        // The root must be followed by a backslash: "HKLMX\A" and a bare "HKLM" match no row. The
        // size test comes before key[r.root.size()], so the index stays inside the key. For
        // "HKLM\Software" the backslash is at index 4 and path becomes "Software".
        if (kv::ascii_starts_with_nocase(key, r.root) && key.size() > r.root.size() &&
            key[r.root.size()] == '\\') {
            hive = r.hive;
            path = std::string(key.substr(r.root.size() + 1));
            std::vector<std::string> parts;
            // The parts are thrown away; the split only proves that the path is well formed and
            // names at least one key. "HKLM\" is therefore refused, and no value can be set on a
            // hive's root from here.
            return reg::split_key_path(path, parts) && !parts.empty();
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> positional;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // After "--" everything is positional, so a value that looks like an option can still be
        // stored, as in: set -- KEY NAME --help.
        if (options_done || !kv::IsOption(a)) {
            positional.push_back(a);
        } else if (a == "--") {
            options_done = true;
        } else if (a == "--help") {
            return kv::PrintHelp(kUsage);
        } else if (a == "--version") {
            return kv::PrintVersion("kv-reg");
        } else {
            return usage_error("unknown option " + a);
        }
    }
    if (positional.empty())
        return usage_error("no command");
    if (positional[0] != "set")
        return usage_error("unknown command " + positional[0]);
    // The count includes the word "set" itself, hence 4 for three operands. An empty NAME still
    // counts as an operand and means the key's default value.
    if (positional.size() != 4)
        return usage_error("set takes a key, a value name and a value");
    reg::Hive hive;
    std::string path;
    if (!split_hive(positional[1], hive, path))
        return usage_error("the key must begin with HKEY_LOCAL_MACHINE\\ or HKEY_CURRENT_USER\\ "
                           "and name a key below it: " +
                           positional[1]);

    reg::Key key;
    // Creating the key and setting the value are two separate changes of the hive. When the second
    // fails, a key made by the first stays.
    int32_t r = reg::create_key(hive, path, key);
    if (r == reg::kSuccess)
        r = key.set(positional[2], reg::Value::string(positional[3]));
    if (r != reg::kSuccess) {
        std::fprintf(stderr, "kv-reg: cannot write %s (error %d%s)\n",
                     reg::hive_file_path(hive).c_str(), int(r),
                     r == reg::kAccessDenied ? ", permission denied" : "");
        return 1;
    }
    return 0;
}
