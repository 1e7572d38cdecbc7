/*
 * Works out which prefix the calling module belongs to and builds the paths of installed parts
 * from it. The module's resolved file is first compared with the build tree; outside the tree, its
 * folder is stripped of the configured libdir or bindir ending to give the prefix. That result is
 * computed once per copy of this code and then shared by in_build_tree(), install_prefix() and
 * installed_path(). The configured prefix serves when the place is unknown, in the build tree or
 * not recognised.
 */
#include "platform/paths/install_paths.h"

#include <climits>
#include <cstdlib>

#include "platform/paths/paths.h"

// The configured layout comes from CMake (platform/paths/CMakeLists.txt).
#ifndef KV_BUILD_TREE
#error "KV_BUILD_TREE must name the build tree"
#endif

namespace kv::paths {

namespace {

// Stops at one character so that "/" survives; "/usr//" becomes "/usr".
std::string without_trailing_slashes(std::string s) {
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

// An absolute or empty bindir or libdir cannot be cut from the end of a folder, so callers skip
// the stripping for it.
bool is_relative(const std::string& dir) {
    return !dir.empty() && dir[0] != '/';
}

// The part of `folder` before a final "/<tail>"; false when it does not end so.
bool strip_tail(const std::string& folder, const std::string& tail, std::string* before) {
    // The size check also keeps the subtractions below from wrapping. For "/usr/bin" and "bin" the
    // slash is expected at 8 - 3 - 1 = 4, which leaves "/usr"; "/bin" leaves nothing, which
    // becomes "/".
    if (folder.size() <= tail.size() ||
        folder.compare(folder.size() - tail.size(), tail.size(), tail) != 0 ||
        folder[folder.size() - tail.size() - 1] != '/')
        return false;
    before->assign(folder, 0, folder.size() - tail.size() - 1);
    if (before->empty())
        before->push_back('/');
    return true;
}

// The calling module's own file with its links resolved, as /proc/self/exe
// gives a program's. The address is this module's copy of a hidden function.
std::string this_module_file() {
    std::string p = module_path(reinterpret_cast<const void*>(&in_build_tree));
    char real[PATH_MAX];
    if (!p.empty() && ::realpath(p.c_str(), real) != nullptr)
        return real;
    return p;
}

struct ModulePlace {
    bool in_build_tree = false;
    std::string prefix;
};

// The first call fixes the answer for the life of the process, and C++ makes that initialisation
// safe across threads.
const ModulePlace& this_module_place() {
    static const ModulePlace place = [] {
        ModulePlace out;
        const std::string file = this_module_file();
        out.in_build_tree = lies_below(file, KV_BUILD_TREE);
        const size_t slash = file.rfind('/');
        if (out.in_build_tree || slash == std::string::npos)
            out.prefix = configured_layout().prefix;
        else
            out.prefix =
                prefix_of_module_folder(file.substr(0, slash ? slash : 1), configured_layout());
        return out;
    }();
    return place;
}

} // namespace

const InstallLayout& configured_layout() {
    static const InstallLayout layout{without_trailing_slashes(KV_INSTALL_PREFIX),
                                      without_trailing_slashes(KV_INSTALL_BINDIR),
                                      without_trailing_slashes(KV_INSTALL_LIBDIR)};
    return layout;
}

std::string prefix_of_module_folder(const std::string& folder_in, const InstallLayout& layout) {
    const std::string folder = without_trailing_slashes(folder_in);
    std::string before;
    if (is_relative(layout.libdir)) {
        // The plugin folder <libdir>/kelovekar and the folders below it.
        const std::string plugins = "/" + layout.libdir + "/kelovekar";
        // Searches from the right and accepts a match only at the end of a path part:
        // "/opt/kv/lib/kelovekar/x" matches at 7 and gives "/opt/kv", while
        // "/opt/kv/lib/kelovekar2" does not match. The test for 0 ends the loop, since at - 1
        // would wrap round and start the search again.
        for (size_t at = folder.rfind(plugins); at != std::string::npos;
             at = at == 0 ? std::string::npos : folder.rfind(plugins, at - 1)) {
            const size_t end = at + plugins.size();
            if (end == folder.size() || folder[end] == '/')
                return at == 0 ? std::string("/") : folder.substr(0, at);
        }
        if (strip_tail(folder, layout.libdir, &before))
            return before;
    }
    if (is_relative(layout.bindir) && strip_tail(folder, layout.bindir, &before))
        return before;
    return layout.prefix;
}

bool lies_below(std::string_view path, std::string_view folder) {
    while (folder.size() > 1 && folder.back() == '/')
        folder.remove_suffix(1);
    if (folder.empty() || folder[0] != '/')
        return false;
    // The root needs its own case, because the general test looks for a slash after the folder's
    // name and "/" already ends in one.
    if (folder == "/")
        return path.size() > 1 && path[0] == '/';
    // The folder itself does not count, with or without a final slash. For "/src/build2/x" and
    // "/src/build" the character at 10 is "2", so the answer is false.
    return path.size() > folder.size() + 1 && path.substr(0, folder.size()) == folder &&
           path[folder.size()] == '/';
}

bool in_build_tree() {
    return this_module_place().in_build_tree;
}

std::string install_prefix() {
    return this_module_place().prefix;
}

std::string installed_path(std::string_view relative) {
    if (!relative.empty() && relative[0] == '/')
        return std::string(relative);
    const std::string prefix = install_prefix();
    // A prefix of "/" is dropped so that the result does not begin with two slashes.
    return (prefix == "/" ? std::string() : prefix) + "/" + std::string(relative);
}

std::string machine_config_folder() {
    return without_trailing_slashes(KV_MACHINE_CONFIG_DIR);
}

} // namespace kv::paths
